/*
 * Starts mail programs without a shell and reports how they ended. runProgram spawns a program by
 * PATH lookup with standard input from /dev/null and can capture its standard output;
 * defaultMailProgramLocation uses it to ask xdg-mime for the mailto handler. commandFor builds
 * either the user-script command or an xdg-email command, and mailInvoice runs that command and
 * turns any non-zero exit status into an error text.
 */
#include "XdgMailHandoff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vantalo {

XdgMailHandoff::XdgMailHandoff(std::string applicationSupportFolder) : folder_(std::move(applicationSupportFolder)) {}

// Returns -1 with `error` set when the program cannot be spawned, ends abnormally or exits with
// 127; otherwise it returns the exit status.
int runProgram(const std::vector<std::string>& command, std::string* output, std::string& error) {
    if (command.empty()) {
        error = "no program to run";
        return -1;
    }
    std::vector<char*> argv;
    // These pointers stay valid only while `command` is alive and unchanged, which holds for the
    // whole call.
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        // With O_CLOEXEC the child keeps neither pipe end; only the dup2 copy on its standard
        // output survives exec.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close, or the read loop would never see end of file. A read
    // error also ends the loop, just as end of file does.
    if (output) close(pipeFds[1]);
    if (rc != 0) {
        if (output) close(pipeFds[0]);
        error = command[0] + ": " + std::strerror(rc);
        return -1;
    }
    if (output) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(n));
        close(pipeFds[0]);
    }
    int status = 0;
    // Retried only when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        error = command[0] + " did not finish";
        return -1;
    }
    // 127 is reported as an error rather than returned as a status.
    if (WEXITSTATUS(status) == 127) {
        error = command[0] + " could not be run";
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string XdgMailHandoff::defaultMailProgramLocation() const {
    std::string output, error;
    if (runProgram({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, &output, error) != 0) return "";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

std::vector<std::string> XdgMailHandoff::commandFor(const std::string& scriptName, const MailRequest& r) const {
    std::vector<std::string> command;
    // The user script gets subject, client name, recipient and first attachment as fixed
    // positions, followed by the extra attachments.
    if (scriptName == kUserScriptName) {
        command = {folder_ + "/" + kUserScriptName, r.subject, r.clientName, r.recipient, r.attachmentPath};
        command.insert(command.end(), r.moreAttachments.begin(), r.moreAttachments.end());
        return command;
    }
    command = {"xdg-email", "--subject", r.subject, "--attach", r.attachmentPath};
    for (const auto& path : r.moreAttachments) {
        command.push_back("--attach");
        command.push_back(path);
    }
    command.push_back(r.recipient);
    return command;
}

bool XdgMailHandoff::mailInvoice(const std::string& scriptName, const MailRequest& request, std::string& error) {
    int status = runProgram(commandFor(scriptName, request), nullptr, error);
    if (status == 0) return true;
    // For -1, the text set by runProgram is kept. The command is built a second time only to name
    // its program.
    if (status > 0) error = commandFor(scriptName, request)[0] + " exited with status " + std::to_string(status);
    return false;
}

}  // namespace vantalo
