// tiv: the player. One instance per user and display: a later start hands its file (or a
// request to show the window) to the running one and ends.
#include "winplayer/app/Desktop.h"
#include "winplayer/app/PlayerApp.h"
#include "platform/desktop/SingleInstance.h"
#include "winplayer/mainwindow/QtMessageBox.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    ChooseWindowSystem();
    AvoidSessionBusAutolaunch();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Further arguments are ignored; the file goes to the other instance as an absolute path.
    std::optional<std::string> file;
    if (argc > 1) file = AbsoluteArgument(argv[1]);

    SingleInstance instance;
    // The running player confirms a request at once and carries it out at once, or once the
    // dialog it shows lets it: this start waits about a second at most, and fails only when
    // nothing answers.
    instance.ReceiptLimit = std::chrono::seconds(3);
    instance.AnswerLimit = std::chrono::seconds(1);
    const SingleInstance::Role role = instance.Start(file);
    if (role == SingleInstance::Role::Second) {
        if (instance.Received()) return 0;
        std::fprintf(stderr, "tiv: the running player does not answer; %s\n",
                     file ? ("\"" + *file + "\" was not handed to it").c_str() : "its window was not shown");
        return 1;
    }
    if (role == SingleInstance::Role::Alone)
        qWarning("tiv: another instance holds this display but does not answer; settings will not be saved");

    InstallQtMessageBoxes();
    PlayerApp player(PlayerApp::DefaultPaths(), instance.OwnsFiles());
    instance.Handler = [&player](const HandOver& request) { return player.HandOverFile(request); };
    player.Ready = [&instance] { instance.SetReady(); };
    OnTerminationRequest([&player] { player.Terminate(); });
    if (!player.Start(file) || player.HasEnded()) return player.ExitCode();
    const int code = QApplication::exec();
    instance.Release();
    return code;
}
