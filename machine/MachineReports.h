// Where the machine reports a run that failed: the player implements it over its own state (the
// host record's Playing and EmulationError, its main window). The machine calls it from the
// thread that runs it, so an implementation touches only what that thread may touch.
#pragma once

#include "platform/win/Window.h"

class MachineReports {
  public:
    // The owner of the machine's message boxes.
    virtual HWND OwnerWindow() const = 0;
    // A failure was reported and the player has not cleared it yet: until then runs do nothing.
    virtual bool ErrorPending() const = 0;
    // Playback stops at once (a routine made a call the machine does not serve).
    virtual void StopPlaying() = 0;
    // A run failed: the error is set and the player's main window is told.
    virtual void ReportError() = 0;

  protected:
    ~MachineReports() = default;
};
