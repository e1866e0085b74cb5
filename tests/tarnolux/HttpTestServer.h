/*
 * Runs the serve loop on its own thread from construction until destruction. The test thread sets
 * answers and reads the recorded paths through the mutex-guarded map and list, and reads the
 * request count through an atomic. The server reads each accepted connection up to the blank line
 * that ends the headers and takes the path from the request line. It counts and records the
 * request, answers with the stored HttpAnswer or a 404 page, and then closes the connection.
 */
#pragma once

// A small HTTP/1.0 server on 127.0.0.1 for download tests: fixed answers per path, one connection
// at a time, every request counted.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpAnswer {
    int status = 200;
    std::string body;
    // When false, no Content-Length is sent, and the body ends only when the connection is closed.
    bool sendLength = true;
    std::vector<std::string> headers; // extra lines, e.g. "Location: /x"
};

class HttpTestServer {
  public:
    HttpTestServer() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 8);
        // The port is left at 0 for bind, so the kernel picks a free port, which getsockname reads
        // back here.
        socklen_t size = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~HttpTestServer() {
        // The serve loop polls with a 50 ms timeout, so it sees stop within about that time and
        // join returns.
        stop = true;
        thread.join();
        ::close(listener);
    }

    // Replaces any answer already set for this path; requests that arrive after this call get the
    // new answer.
    void answer(const std::string& path, HttpAnswer a) {
        std::lock_guard lock(mutex);
        answers[path] = std::move(a);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    int requests() const { return count.load(); }
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex);
        return seen;
    }

  private:
    void serve() {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            // The short timeout lets the loop check stop regularly instead of blocking in accept.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            // Each connection is handled on the serve thread itself, so a second client waits
            // until this one has been answered and closed.
            handle(client);
            ::close(client);
        }
    }
    void handle(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{client, POLLIN, 0};
            // A client that stays silent for 2 s or closes early gets no answer and is not
            // counted.
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
        }
        // The path is the text between the first two spaces: for "GET /a HTTP/1.0" it is "/a".
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        ++count;
        HttpAnswer a{404, "<html>Not Found</html>", true, {}};
        {
            std::lock_guard lock(mutex);
            seen.push_back(path);
            // The answer is copied under the lock, so the reply is built and sent without holding
            // it.
            if (auto it = answers.find(path); it != answers.end()) a = it->second;
        }
        std::string reply = "HTTP/1.0 " + std::to_string(a.status) + " X\r\n";
        if (a.sendLength) reply += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        for (const auto& line : a.headers) reply += line + "\r\n";
        reply += "Connection: close\r\n\r\n" + a.body;
        for (size_t done = 0; done < reply.size();) {
            // MSG_NOSIGNAL keeps a client that closed early from raising SIGPIPE in the test
            // process. A short send is continued from where it stopped until the whole reply is
            // out.
            const ssize_t n = ::send(client, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    mutable std::mutex mutex;
    std::map<std::string, HttpAnswer> answers;
    std::vector<std::string> seen;
    std::thread thread;
};
