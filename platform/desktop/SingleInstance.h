// One player per user and display. The first start holds a lock file for its whole run and
// listens on a local socket beside it; a later start hands its request (what it was asked to
// open, as absolute paths) or a request to show the window to that instance, waits for its
// answer and ends.
//
// A lock left by a crashed instance is taken over (its process is gone) and its stale socket is
// removed. Only the lock holder keeps the player's files (its settings and playlists): a start
// that finds the lock held but nobody answering is told so (Role::Alone).
#pragma once

#include <QLockFile>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;

// What a later start asks of the running instance: open this (a file), or (none) show yourself.
using HandOver = std::optional<std::string>;

// The longest file path a request carries by default.
inline constexpr size_t MaxPathBytes = 4096;

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        First,  // the instance: owns the player's files and answers later starts
        Second, // handed over to the running instance; the program ends
        Alone,  // the lock is held but nobody answers: runs without saving the player's files
    };

    // The folder for the lock and the socket: the same private folder of the user's for every
    // start, whatever its environment (empty when there is none); and the display this player
    // belongs to ($DISPLAY, else $WAYLAND_DISPLAY).
    static std::string DefaultFolder();
    // The folder name in parent, made when missing; empty unless it is a folder (not a link)
    // that this user owns, which is then made private to the user (mode 0700).
    static std::string PrivateFolder(const std::string& parent, const std::string& name);
    static std::string DefaultDisplay();

    // program names the lock and the socket; maxRequestBytes bounds what a later start may send.
    // Without a folder every start runs Alone.
    explicit SingleInstance(const std::string& folder = DefaultFolder(),
                            const std::string& display = DefaultDisplay(), const std::string& program = "tiv",
                            size_t maxRequestBytes = MaxPathBytes);
    ~SingleInstance() override;

    // How long a later start keeps trying to reach a running instance, and how long it waits for
    // that instance to carry out the hand-over.
    std::chrono::milliseconds ReachLimit{5000};
    std::chrono::milliseconds AnswerLimit{30000};
    // How long the running instance waits for a sender to complete its request.
    std::chrono::milliseconds StallLimit{5000};
    // The running instance answers a sender as soon as it has the request queued, and carries it
    // out afterwards, so no sender waits for a dialog the request (or anything else) opens.
    // Otherwise the answer follows the carrying out.
    bool AnswerOnReceipt = false;

    // Decides the role. A Second has handed over when this returns; request is what it sent.
    Role Start(const HandOver& request);
    Role CurrentRole() const { return Role_; }
    // A Second whose request the running instance took but did not answer in AnswerLimit (busy
    // or hung): the request may still run later, or never.
    bool Unanswered() const { return Role_ == Role::Second && !HandOverAnswered; }
    bool OwnsFiles() const { return Role_ == Role::First; }

    // The running instance's side: hand-overs are queued until the player is ready for them,
    // then carried out in order by the handler; each sender gets its answer after its request
    // (or on receipt, see AnswerOnReceipt). A handler that returns false (the player is ending)
    // sends a sender that still waits off to try again.
    std::function<bool(const HandOver&)> Handler;
    void SetReady();
    // The player has ended and saved its files: later starts no longer come here, and the next
    // one becomes the instance. Requests not yet carried out go back to their senders.
    void Release();

    std::string SocketPath() const { return Base + ".socket"; }
    std::string LockPath() const { return Base + ".lock"; }

  private:
    void BecomeFirst();
    void Accept();
    void Receive(QLocalSocket* socket);
    void RunPending();

    struct Pending {
        QPointer<QLocalSocket> Socket;
        HandOver Request;
    };

    bool Usable; // a folder was given
    std::string Base;
    std::string Program;
    size_t MaxRequestBytes;
    QLockFile Lock;
    Role Role_ = Role::Alone;
    bool HandOverAnswered = false;
    std::unique_ptr<QLocalServer> Server;
    std::deque<Pending> Queue;
    bool Ready = false;
    bool Running = false;
};

// The bytes of a hand-over request, and their reading: the request once the bytes are complete;
// nothing with complete=false while more must come, nothing with complete=true when malformed.
std::string EncodeHandOver(const HandOver& request);
std::optional<HandOver> DecodeHandOver(const std::string& bytes, bool& complete,
                                       size_t maxBytes = MaxPathBytes);

// The file argument as the running instance must see it: absolute, from this process's folder.
std::string AbsoluteArgument(const std::string& argument);
