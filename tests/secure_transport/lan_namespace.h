#pragma once

// Network namespaces that a test makes and removes itself, so that broadcasts and a real gateway can
// be exercised without a packet leaving the machine. Each namespace's name carries the test process's
// id, so tests that run in parallel never meet, and a run that was killed leaves nothing that the
// next run does not sweep away.

#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace secure_transport::testing {

// Empty when this process can make namespaces and veth pairs; otherwise why not, for GTEST_SKIP.
std::string NamespaceSupportProblem();

// Runs a program (no shell) and waits for it; its exit code, -1 when it could not run. Standard
// output and error go to `output` when given.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);

class TestNamespace {
public:
    // `role` is a short word that ends up in the namespace's name; lo is brought up.
    explicit TestNamespace(std::string_view role);
    ~TestNamespace();
    TestNamespace(const TestNamespace&) = delete;
    TestNamespace& operator=(const TestNamespace&) = delete;

    const std::string& Name() const { return name_; }

    // `command` run inside the namespace; the exit code.
    int Exec(const std::vector<std::string>& command, std::string* output = nullptr) const;

    // Calls `work` on a thread that has entered this namespace, and waits for it. Sockets made there
    // stay in the namespace; threads started there start in it. An exception from `work` is rethrown.
    void Enter(const std::function<void()>& work) const;

private:
    std::string name_;
};

// A veth pair between two namespaces, with an IPv4 address (CIDR form) on each end, both ends up.
void Link(const TestNamespace& a, std::string_view aDevice, std::string_view aAddress, const TestNamespace& b,
          std::string_view bDevice, std::string_view bAddress);

// A program started inside a namespace, output to a file; stopped (SIGTERM, then SIGKILL) and
// reaped when this object goes.
class NamespaceProcess {
public:
    NamespaceProcess(const TestNamespace& ns, const std::vector<std::string>& command,
                     const std::filesystem::path& outputFile);
    ~NamespaceProcess();
    NamespaceProcess(const NamespaceProcess&) = delete;
    NamespaceProcess& operator=(const NamespaceProcess&) = delete;

    bool Alive();
    std::string Output() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path outputFile_;
};

// A fresh directory under the temporary directory, removed with everything in it.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace secure_transport::testing
