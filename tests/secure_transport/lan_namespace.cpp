/*
 * Builds short-lived network namespaces by running the ip tool, joins them with veth pairs and
 * runs functions or programs inside them. The ip commands that set up and remove things go through
 * RunProgram, which spawns a child, can capture its output and waits for its exit code. A
 * namespace's name holds the process id, a counter and a role; from the id, the first namespace
 * made in a later process can tell which leftovers to remove. Failures during setup become
 * exceptions that carry the tool's output, while the destructors ignore them.
 */
#include "tests/secure_transport/lan_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace secure_transport::testing {

namespace {

// SweepStaleNamespaces reads the process id directly after this prefix, so the prefix and the name
// built in the TestNamespace constructor have to change together.
constexpr std::string_view kPrefix = "stlan-";

// The result points into the strings of `arguments`, which must stay alive and unchanged until the
// spawn call returns. The closing null marks the end of the list for the new program.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Waits again when a signal interrupts the call. A child killed by a signal gives -1, which no
// exit code (0 to 255) can be mistaken for.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Namespaces named after a process that no longer exists were left by a run that was killed.
void SweepStaleNamespaces() {
    std::error_code error;
    // With the error code passed in, a missing /run/netns gives an empty iteration instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(kPrefix)) {
            continue;
        }
        // For "stlan-4711-0-lansend" the conversion stops at the dash and gives 4711. A name
        // without a number gives 0, which the next check rejects; kill would take 0 to mean the
        // caller's own process group.
        pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + kPrefix.size()));
        // Signal 0 only tests for existence. ESRCH alone proves the process is gone; a permission
        // error means it exists, and its namespace is left alone.
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
            // A daemon that such a run started may still live in it.
            std::string pids;
            RunProgram({"ip", "netns", "pids", name}, &pids);
            std::istringstream list(pids);
            // Deleting a namespace only removes its name while processes still live in it, so they
            // are killed first. Reading stops at the first word that is not a number, such as an
            // error message.
            for (pid_t pid = 0; list >> pid;) {
                kill(pid, SIGKILL);
            }
            RunProgram({"ip", "netns", "delete", name});
        }
    }
}

} // namespace

// Captured output is appended, so a caller that reuses a string has to clear it first. Without
// `output`, both streams of the child go to /dev/null.
int RunProgram(const std::vector<std::string>& arguments, std::string* output) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        // Close-on-exec keeps the pipe out of other children spawned meanwhile, which would
        // otherwise hold its write end open. The duplicates made for the child's stdout and stderr
        // do not carry the flag and survive.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        // The parent's write end must be closed before reading, or read would never report the
        // end. After a failed spawn no writer is left and the loop ends at once.
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t n = 0;
        // Reading comes before waiting, because a child with more output than the pipe holds would
        // block and never exit. The loop lasts until the last copy of the write end closes,
        // including one held by a background process the child left behind.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                output->append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) {
        return -1;
    }
    return WaitFor(pid);
}

std::string NamespaceSupportProblem() {
    // The static makes the probe run once per process, and later calls return the stored answer.
    // The cheap checks come first; the last one really builds two namespaces and a link, which
    // their destructors remove even if Link throws.
    static const std::string problem = []() -> std::string {
        if (geteuid() != 0) {
            return "network namespace tests need root";
        }
        if (RunProgram({"ip", "-V"}) != 0) {
            return "network namespace tests need iproute2 (ip)";
        }
        try {
            TestNamespace a("probe");
            TestNamespace b("probe");
            Link(a, "p0", "10.200.255.1/30", b, "p1", "10.200.255.2/30");
        } catch (const std::exception& error) {
            return std::string("cannot make network namespaces here: ") + error.what();
        }
        return {};
    }();
    return problem;
}

TestNamespace::TestNamespace(std::string_view role) {
    static std::once_flag swept;
    // The sweep runs once per process, before its first namespace is created.
    std::call_once(swept, SweepStaleNamespaces);
    static std::atomic<int> counter{0};
    name_ = std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
            std::string(role);
    std::string output;
    if (RunProgram({"ip", "netns", "add", name_}, &output) != 0) {
        throw std::runtime_error("ip netns add " + name_ + ": " + output);
    }
    if (RunProgram({"ip", "-n", name_, "link", "set", "lo", "up"}, &output) != 0) {
        // A constructor that throws gets no destructor call, so the namespace just added has to be
        // deleted here.
        RunProgram({"ip", "netns", "delete", name_});
        throw std::runtime_error("lo up in " + name_ + ": " + output);
    }
}

TestNamespace::~TestNamespace() {
    RunProgram({"ip", "netns", "delete", name_});
}

int TestNamespace::Exec(const std::vector<std::string>& command, std::string* output) const {
    std::vector<std::string> arguments = {"ip", "netns", "exec", name_};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return RunProgram(arguments, output);
}

// setns moves only the calling thread, so the work runs on a thread of its own and the caller's
// namespace stays as it was. An exception leaving a thread would end the process; it is stored
// instead and rethrown here. Reading `failure` after join needs no lock.
void TestNamespace::Enter(const std::function<void()>& work) const {
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
                if (fd >= 0) {
                    close(fd);
                }
                throw std::runtime_error("cannot enter namespace " + name_);
            }
            // The thread stays in the namespace without the descriptor.
            close(fd);
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

namespace {

// Polls for up to ten seconds. The search text includes the word "state", since the flags of a
// link can show UP before it is running.
void WaitForCarrier(const TestNamespace& ns, std::string_view device) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string output;
    while (std::chrono::steady_clock::now() < deadline) {
        output.clear();
        if (RunProgram({"ip", "-n", ns.Name(), "-o", "link", "show", "dev", std::string(device)}, &output) ==
                0 &&
            output.find(" state UP ") != std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("no carrier on " + std::string(device) + " in " + ns.Name() + ": " + output);
}

} // namespace

// Creates both ends directly inside their namespaces, so they may share a device name and never
// meet the devices of the host. A failed step throws with its command line and output; what was
// already made goes away with the namespaces.
void Link(const TestNamespace& a, std::string_view aDevice, std::string_view aAddress, const TestNamespace& b,
          std::string_view bDevice, std::string_view bAddress) {
    auto run = [](const std::vector<std::string>& arguments) {
        std::string output;
        if (RunProgram(arguments, &output) != 0) {
            std::string line;
            for (const std::string& argument : arguments) {
                line += argument + " ";
            }
            throw std::runtime_error(line + ": " + output);
        }
    };
    run({"ip", "link", "add", std::string(aDevice), "netns", a.Name(), "type", "veth", "peer", "name",
         std::string(bDevice), "netns", b.Name()});
    run({"ip", "-n", a.Name(), "addr", "add", std::string(aAddress), "brd", "+", "dev",
         std::string(aDevice)});
    run({"ip", "-n", b.Name(), "addr", "add", std::string(bAddress), "brd", "+", "dev",
         std::string(bDevice)});
    run({"ip", "-n", a.Name(), "link", "set", std::string(aDevice), "up"});
    run({"ip", "-n", b.Name(), "link", "set", std::string(bDevice), "up"});
    // The kernel marks a veth's operational state up a moment after both ends are up (up to a second
    // later); until then the link is up but not running, and code that looks for a running link would
    // pass it over.
    WaitForCarrier(a, aDevice);
    WaitForCarrier(b, bDevice);
}

// Returns without waiting for the program. Only a failure to start ip itself throws here; a
// command that ip cannot run shows through Alive and the output file.
NamespaceProcess::NamespaceProcess(const TestNamespace& ns, const std::vector<std::string>& command,
                                   const std::filesystem::path& outputFile)
    : outputFile_(outputFile) {
    std::vector<std::string> arguments = {"ip", "netns", "exec", ns.Name()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the open above, whose descriptor it copies. Sharing one file offset keeps the
    // two streams from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv = ArgumentVector(arguments);
    int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + command.front());
    }
}

NamespaceProcess::~NamespaceProcess() {
    // Alive sets -1 once it has reaped the child. Signalling must stop then: the old id may belong
    // to another process, and kill with -1 would reach every process it may signal.
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    // waitpid gives 0 while the child runs, and any other result ends the loop. After two seconds
    // SIGKILL follows, and the blocking wait reaps the child.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Also reaps a child that has ended and drops its exit status; from then on the destructor has
// nothing to do.
bool NamespaceProcess::Alive() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
    }
    return pid_ > 0;
}

// Reads the file anew on each call, so a running program shows what it has written so far; a file
// that cannot be opened gives an empty string.
std::string NamespaceProcess::Output() const {
    std::ifstream in(outputFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stlan-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so the pattern must be a
    // writable string and is only stored afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code error;
    // Failures go into the error code, which is ignored, instead of being thrown from the
    // destructor.
    std::filesystem::remove_all(path_, error);
}

} // namespace secure_transport::testing
