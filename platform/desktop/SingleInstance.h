// One player per user and display. The first start holds a lock file for its whole run and
// listens on a local socket beside it; a later start hands its request (what it was asked to
// open, as absolute paths) or a request to show the window to that instance, waits for its
// answer and ends. The instance acts on a request only once its sender, still waiting, has told
// it to go ahead: what a sender that gave up (the instance was stopped or busy) did not hand over
// is never carried out later.
//
// A lock left by a crashed instance is taken over (its process is gone) and its stale socket is
// removed. Only the lock holder keeps the player's files (its settings and playlists): a start
// that finds the lock held but nobody answering is told so (Role::Alone). Without a usable folder
// there is no lock to share: the start keeps its files as the only instance and says why.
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
        First,  // the instance: owns the player's files and answers later starts (see HandsOver)
        Second, // handed over to the running instance; the program ends
        Alone,  // the lock is held but nobody answers: runs without saving the player's files
    };

    // The folder for the lock and the socket: the same private folder of the user's for every
    // start, whatever its environment (empty when there is none); and the display this player
    // belongs to ($DISPLAY, else $WAYLAND_DISPLAY).
    static std::string DefaultFolder(std::string* refusal = nullptr);
    // The folder name in parent, made when missing; empty unless it is a folder (not a link)
    // that this user owns, which is then made private to the user (mode 0700). refusal, when
    // given, names the refused folder and why.
    static std::string PrivateFolder(const std::string& parent, const std::string& name,
                                     std::string* refusal = nullptr);
    static std::string DefaultDisplay();

    // program names the lock and the socket; maxRequestBytes bounds what a later start may send.
    // No folder given: the default one. An empty folder: no hand-overs, every start is First.
    explicit SingleInstance(const std::optional<std::string>& folder = std::nullopt,
                            const std::string& display = DefaultDisplay(), const std::string& program = "tiv",
                            size_t maxRequestBytes = MaxPathBytes);
    ~SingleInstance() override;

    // How long a later start keeps trying to reach a running instance, how long it waits for
    // that instance to confirm it has the request, and then for it to carry the request out.
    std::chrono::milliseconds ReachLimit{5000};
    std::chrono::milliseconds ReceiptLimit{30000};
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
    // A Second whose request the running instance did not answer in time: not received (see
    // Received), or taken but not carried out in AnswerLimit (busy or hung), when it may still
    // run later.
    bool Unanswered() const { return Role_ == Role::Second && !HandOverAnswered; }
    // A Second whose request the running instance has taken; without that nothing answered on
    // the socket within ReceiptLimit (the instance hangs or is stopped), the request was not
    // handed over and is never carried out.
    bool Received() const { return Role_ == Role::Second && HandOverReceived; }
    bool OwnsFiles() const { return Role_ == Role::First; }
    // A First that later starts can reach (false without a usable folder).
    bool HandsOver() const { return Role_ == Role::First && Usable; }
    // Why the folder was refused (the default folder's reason, or what the owner sets).
    std::string FolderRefusal;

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
    struct FolderChoice {
        std::string Path;
        std::string Refusal;
    };
    static FolderChoice ChosenFolder(const std::optional<std::string>& folder);
    SingleInstance(const FolderChoice& choice, const std::string& display, const std::string& program,
                   size_t maxRequestBytes);
    void BecomeFirst();
    void Accept();
    // The sender still waits for the request: it joins the queue.
    void Take(QLocalSocket* socket, HandOver request);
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
    bool HandOverReceived = false;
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
