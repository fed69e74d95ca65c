/*
 * Sends a batch of FTP commands over a raw socket and counts final replies until there are as many
 * as commands. The whole batch is written before any reply is read; then poll, recv and line
 * splitting repeat until the count is reached, the deadline passes, the hook declines or the
 * connection fails. An empty batch gives Answered at once.
 */
#include "publish/control_pipeline.h"

#include "publish/ftp_reply.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace qvn {

PipelineOutcome SendPipelined(curl_socket_t control, const std::vector<std::string>& lines,
                              std::chrono::seconds patience, const WaitHook& whileWaiting,
                              const std::function<void(const std::string& line)>& onLine)
{
    std::string commands;
    for (const std::string& line : lines)
        commands += line + "\r\n";
    for (std::size_t sent = 0; sent < commands.size();) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error here instead of
        // raising SIGPIPE, which by default ends the process.
        const ssize_t wrote = ::send(control, commands.data() + sent, commands.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return PipelineOutcome::Dropped;
        sent += static_cast<std::size_t>(wrote);
    }
    constexpr int kHookMilliseconds = 100;
    // One deadline for all the replies together, set after the sending; replies that arrive do not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string pending;
    std::size_t answered = 0;
    while (answered < lines.size()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return PipelineOutcome::TimedOut;
        pollfd waiting{control, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kHookMilliseconds);
        if (ready < 0 && errno != EINTR)
            return PipelineOutcome::Dropped;
        if (ready <= 0) {
            if (whileWaiting && !whileWaiting())
                return PipelineOutcome::Cancelled;
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::recv(control, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return PipelineOutcome::Dropped;
        pending.append(buffer, static_cast<std::size_t>(got));
        // A recv may end inside a line: of "350 Ready\r\n250 O" the first line is handed on, and
        // "250 O" waits in pending for the next bytes.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            onLine(line);
            if (IsFinalReplyLine(line))
                ++answered;
        }
    }
    return pending.empty() ? PipelineOutcome::Answered : PipelineOutcome::Dropped;
}

} // namespace qvn
