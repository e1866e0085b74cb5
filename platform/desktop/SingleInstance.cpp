#include "platform/desktop/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <thread>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Magic[] = "TIV";
constexpr size_t HeaderBytes = 8; // magic, command, 32-bit length (most significant byte first)
constexpr char ReceiptByte = 'R'; // the request is complete: does the sender still wait for it?
constexpr char GoAheadByte = 'G'; // the sender still waits: the request is the instance's now
constexpr char AnswerByte = 'A';  // the request has been carried out

// Sends the sender what it waits for, and lets it go once the answer is among it.
void Tell(QLocalSocket* socket, std::string_view bytes) {
    if (socket->state() != QLocalSocket::ConnectedState) return;
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket->flush();
    if (bytes.find(AnswerByte) != std::string_view::npos) socket->disconnectFromServer();
}

// Only characters that are safe in a file name; a display like ":0" becomes "_0".
std::string FileNamePart(const std::string& text) {
    std::string part = text.empty() ? "none" : text;
    for (char& c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    return part;
}

// The display without its screen number: ":0.0" and ":0" are one display.
std::string DisplayOnly(std::string display) {
    const size_t colon = display.rfind(':');
    const size_t dot = display.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) display.resize(dot);
    return display;
}

bool SameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

} // namespace

std::string EncodeHandOver(const HandOver& request) {
    std::string bytes(Magic);
    bytes += request ? 'O' : 'S';
    const uint32_t size = request ? static_cast<uint32_t>(request->size()) : 0;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((size >> shift) & 0xFF);
    if (request) bytes += *request;
    return bytes;
}

std::optional<HandOver> DecodeHandOver(const std::string& bytes, bool& complete, size_t maxBytes) {
    complete = true;
    const size_t magic = sizeof Magic - 1;
    if (bytes.compare(0, std::min(bytes.size(), magic), Magic, std::min(bytes.size(), magic)) != 0)
        return std::nullopt;
    if (bytes.size() < HeaderBytes) {
        complete = false;
        return std::nullopt;
    }
    const char command = bytes[magic];
    uint32_t size = 0;
    for (size_t i = magic + 1; i < HeaderBytes; ++i) size = size << 8 | static_cast<unsigned char>(bytes[i]);
    if ((command != 'O' && command != 'S') || (command == 'S' && size != 0) || size > maxBytes)
        return std::nullopt;
    if (bytes.size() < HeaderBytes + size) {
        complete = false;
        return std::nullopt;
    }
    if (bytes.size() > HeaderBytes + size) return std::nullopt;
    if (command == 'S') return HandOver{};
    return HandOver{bytes.substr(HeaderBytes)};
}

std::string AbsoluteArgument(const std::string& argument) {
    if (argument.empty()) return argument;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argument, error);
    return error ? argument : path.string();
}

std::string SingleInstance::PrivateFolder(const std::string& parent, const std::string& name,
                                          std::string* refusal) {
    const std::string folder = parent + "/" + name;
    const auto refuse = [&](const std::string& why) {
        if (refusal != nullptr) *refusal = folder + " " + why;
        return std::string();
    };
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(std::string("cannot be made: ") + std::strerror(errno));
    // Anyone may have made it first in a shared parent: it must be a folder of this user's (not a
    // link to one), and no one else may enter it.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (S_ISLNK(status.st_mode)) return refuse("is a symbolic link");
    if (!S_ISDIR(status.st_mode)) return refuse("is not a folder");
    if (status.st_uid != getuid())
        return refuse("belongs to another user (user id " + std::to_string(status.st_uid) + ")");
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return refuse(std::string("cannot be made private: ") + std::strerror(errno));
    return folder;
}

std::string SingleInstance::DefaultFolder(std::string* refusal) {
    // Not $XDG_RUNTIME_DIR or $TMPDIR: a start from an environment without them (a file manager
    // started from a plain shell) must find the running player all the same. The session's
    // runtime folder when the system keeps one for the user, else one of ours in /tmp.
    const std::string uid = std::to_string(getuid());
    struct stat status {};
    const std::string runtime = "/run/user/" + uid;
    if (::lstat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
        (status.st_mode & 077) == 0)
        return runtime;
    return PrivateFolder("/tmp", "tiv-" + uid, refusal);
}

std::string SingleInstance::DefaultDisplay() {
    const QString x11 = qEnvironmentVariable("DISPLAY");
    return (x11.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : x11).toStdString();
}

SingleInstance::SingleInstance(const std::optional<std::string>& folder, const std::string& display,
                               const std::string& program, size_t maxRequestBytes)
    : SingleInstance(ChosenFolder(folder), display, program, maxRequestBytes) {}

SingleInstance::FolderChoice SingleInstance::ChosenFolder(const std::optional<std::string>& folder) {
    FolderChoice choice;
    choice.Path = folder ? *folder : DefaultFolder(&choice.Refusal);
    return choice;
}

SingleInstance::SingleInstance(const FolderChoice& choice, const std::string& display,
                               const std::string& program, size_t maxRequestBytes)
    : FolderRefusal(choice.Refusal), Usable(!choice.Path.empty()),
      Base(choice.Path + "/" + FileNamePart(program) + "-" + std::to_string(getuid()) + "-" +
           FileNamePart(DisplayOnly(display))),
      Program(program), MaxRequestBytes(maxRequestBytes), Lock(QString::fromStdString(Base + ".lock")) {
    // Only a lock whose process has gone is stale; a slow instance keeps its lock.
    Lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (Server) Server->close();
}

SingleInstance::Role SingleInstance::Start(const HandOver& request) {
    if (!Usable) {
        // No lock can be shared, so no other start can be found either: this one keeps its files.
        const std::string why = FolderRefusal.empty()
                                    ? "there is no private folder of this user's for the lock"
                                    : "the folder " + FolderRefusal;
        qWarning("%s: %s, so later starts cannot hand their files to this one: it runs on its own "
                 "and saves its settings",
                 Program.c_str(), why.c_str());
        Role_ = Role::First;
        return Role_;
    }
    const auto deadline = std::chrono::steady_clock::now() + ReachLimit;
    const QString socketPath = QString::fromStdString(SocketPath());
    for (;;) {
        if (Lock.tryLock(0)) {
            BecomeFirst();
            return Role_;
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(250)) {
            const std::string bytes = EncodeHandOver(request);
            socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
            // The instance confirms at once that it has the request, and this start tells it to
            // go ahead while it still waits: a request whose sender has given up (the instance
            // was stopped or busy meanwhile) is dropped, so what this start says stays true. The
            // instance answers once it has carried the request out. Taken but no answer in time:
            // it is busy and has the request queued. No confirmation: it does not serve its
            // socket (it hangs). A connection closed without an answer: that instance is ending,
            // so try again (it releases its lock).
            bool received = false, answered = false;
            auto waitUntil = std::chrono::steady_clock::now() + ReceiptLimit;
            const auto left = [&] {
                const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
                    waitUntil - std::chrono::steady_clock::now());
                return static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
            };
            if (socket.waitForBytesWritten(left())) {
                while (!answered && left() > 0 &&
                       (socket.bytesAvailable() > 0 || socket.waitForReadyRead(left()))) {
                    for (const char c : socket.readAll()) {
                        if (c == ReceiptByte && !received) {
                            waitUntil = std::chrono::steady_clock::now() + AnswerLimit;
                            socket.write(&GoAheadByte, 1);
                            // Not written: the instance has gone, and the request with it.
                            if (!socket.waitForBytesWritten(left())) break;
                            received = true;
                        }
                        if (c == AnswerByte && received) answered = true;
                    }
                }
            }
            if (answered || socket.state() == QLocalSocket::ConnectedState) {
                Role_ = Role::Second;
                HandOverReceived = received;
                HandOverAnswered = answered;
                return Role_;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Role_ = Role::Alone;
    return Role_;
}

void SingleInstance::BecomeFirst() {
    Role_ = Role::First;
    const QString socketPath = QString::fromStdString(SocketPath());
    // A socket left behind by a crashed instance would refuse the name.
    QLocalServer::removeServer(socketPath);
    Server = std::make_unique<QLocalServer>();
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server.get(), &QLocalServer::newConnection, this, &SingleInstance::Accept);
    if (!Server->listen(socketPath))
        qWarning("%s: later starts cannot reach this one: %s", Program.c_str(),
                 qPrintable(Server->errorString()));
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(*socket)) {
            socket->abort();
            continue;
        }
        // A sender that stalls before its request is complete is dropped.
        auto* stall = new QTimer(socket);
        stall->setSingleShot(true);
        connect(stall, &QTimer::timeout, socket, &QLocalSocket::abort);
        stall->start(StallLimit);
        auto buffer = std::make_shared<std::string>();
        auto request = std::make_shared<std::optional<HandOver>>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, stall, buffer, request] {
            const QByteArray data = socket->readAll();
            if (*request) {
                // Only the go-ahead may follow the request; a sender that has gone sends none.
                if (data.isEmpty()) return;
                stall->stop();
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                if (data != QByteArray(1, GoAheadByte)) return socket->abort();
                Take(socket, std::move(**request));
                return;
            }
            buffer->append(data.constData(), static_cast<size_t>(data.size()));
            bool complete = false;
            std::optional<HandOver> decoded = DecodeHandOver(*buffer, complete, MaxRequestBytes);
            if (!complete) return;
            if (!decoded) {
                stall->stop();
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                return socket->abort();
            }
            // Nothing is done before the sender, still waiting, says to go ahead; a sender that
            // does not is dropped like one that stalls.
            *request = std::move(*decoded);
            stall->start(StallLimit);
            Tell(socket, std::string_view(&ReceiptByte, 1));
        });
    }
}

void SingleInstance::Take(QLocalSocket* socket, HandOver request) {
    if (AnswerOnReceipt) {
        // Taken counts as carried out: the sender goes at once, whatever the request opens later.
        Tell(socket, std::string_view(&AnswerByte, 1));
        Queue.push_back({nullptr, std::move(request)});
    } else {
        Queue.push_back({socket, std::move(request)});
    }
    // Not from inside the socket's own signal: a handler that runs a nested loop (a message box)
    // outlasts a sender that gives up, and the socket is deleted then.
    QMetaObject::invokeMethod(this, &SingleInstance::RunPending, Qt::QueuedConnection);
}

void SingleInstance::Release() {
    if (Server) Server->close();
    for (const Pending& pending : Queue)
        if (pending.Socket != nullptr) pending.Socket->abort();
    Queue.clear();
    if (Role_ == Role::First) Lock.unlock();
}

void SingleInstance::SetReady() {
    Ready = true;
    RunPending();
}

void SingleInstance::RunPending() {
    // A handler that runs a nested loop (a message box) finishes before the next request starts.
    if (Running) return;
    Running = true;
    while (Ready && !Queue.empty()) {
        Pending pending = std::move(Queue.front());
        Queue.pop_front();
        // The sender may have gone meanwhile (its socket is then deleted), also during a handler
        // that runs a nested loop.
        const QPointer<QLocalSocket> socket = pending.Socket;
        if (Handler && !Handler(pending.Request)) {
            if (socket) socket->abort();
            continue;
        }
        if (socket) Tell(socket, std::string_view(&AnswerByte, 1));
    }
    Running = false;
}
