// What the application's tests share: a Qt event pump, real tiv processes on scratch folders
// with their own runtime folder and display name, and the PCM of SDL's disk driver.
#pragma once

#include "EngineTestSupport.h"

#include "platform/desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>

#include <sys/stat.h>

// Runs the event loop until the condition holds; false when it did not within the limit.
template <class Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

// A desktop of the tests' own: a runtime folder for the single instance, a display name, a home.
struct TestDesktop {
    TestDesktop() {
        fs::create_directories(Runtime);
        chmod(Runtime.c_str(), 0700);
        fs::create_directories(Folder / "home");
    }
    // The environment of a tiv process on this desktop (offscreen, SDL's dummy driver).
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.string()));
        env.insert("DISPLAY", QString::fromStdString(Display));
        env.insert("HOME", QString::fromStdString((Folder / "home").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((Folder / "home/.config").string()));
        return env;
    }
    ScratchFolder Folder;
    fs::path Runtime = Folder / "run";
    std::string Display = std::string(":").append(std::to_string(getpid())).append(".0");
};

// A tiv process; killed at the end if it is still running.
class TivProcess {
  public:
    TivProcess(const std::string& program, const QProcessEnvironment& env, const QStringList& arguments,
               const fs::path& workingFolder = fs::current_path()) {
        Process.setProcessEnvironment(env);
        Process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process.start(QString::fromStdString(program), arguments);
        EXPECT_TRUE(Process.waitForStarted(5000));
    }
    ~TivProcess() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
    // Pumps this process's events as well, for a process that talks to this one.
    bool Finished(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return PumpUntil([&] { return Process.state() == QProcess::NotRunning; }, limit);
    }
    bool Terminate() {
        Process.terminate();
        return Finished();
    }
    int ExitCode() const { return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -999; }
    QProcess Process;
};
