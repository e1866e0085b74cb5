// What the player needs of the desktop around it: the platform plug-in, and an orderly end when
// the session asks the program to terminate.
#pragma once

#include <functional>

// Window placement and docking need X11: with a display on offer (XWayland included) the player
// runs on it, unless the user chose a platform. Call before the application object exists.
void ChooseWindowSystem();

// Without a session bus the desktop libraries would have one started (X11 autolaunch) and wait
// for it. When neither the environment nor the user's runtime folder names a bus, the player goes
// without one. Call before the application object exists.
void AvoidSessionBusAutolaunch();

// Runs the handler on the interface thread when SIGTERM, SIGINT or SIGHUP arrives, and when the
// desktop's session manager ends the session (then once its request has been answered).
void OnTerminationRequest(std::function<void()> handler);
