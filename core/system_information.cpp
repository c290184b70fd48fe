/*
 * Collects facts about the running Linux machine and formats them as the text block for feedback.
 * Read starts from a record of "unknown" and zero defaults and overwrites what it can learn, so a
 * failed query simply leaves its default. The source is replaceable through a file-local pointer,
 * and the formatter works on any record, whichever source filled it.
 */
#include "core/system_information.h"

#include "engine/platform/screen.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <thread>

namespace core {
namespace {

// Empty until the first Current call, and again after Set with null.
std::shared_ptr<ISystemInformationSource> current;

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    // A file that cannot be opened and one whose first line is empty both count as unknown.
    if (!in || !std::getline(in, line) || line.empty()) {
        return "unknown";
    }
    return line;
}

std::string ProcessorModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The file repeats this line for each logical processor; the first match is enough.
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            // Skips the colon and the space after it, so "model name : X" gives "X". The length
            // check matters because substr throws when its start lies past the end.
            if (colon != std::string::npos && colon + 2 <= line.size()) {
                return line.substr(colon + 2);
            }
        }
    }
    return "unknown";
}

// The same words the safe formatter writes for a flag.
const char* Bool(bool value) {
    return value ? "True" : "False";
}

} // namespace

SystemInformation MachineSystemInformation::Read() {
    SystemInformation info;
    utsname names{};
    if (uname(&names) == 0) {
        info.operatingSystem = fmt::format("{} {} {}", names.sysname, names.release, names.machine);
    }
    info.deviceModel = FirstLine("/sys/class/dmi/id/product_name");
    info.deviceType = "Desktop";
    // sysconf returns -1 on failure, so both values must be positive before they are multiplied.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        // Multiplies before dividing to keep whole megabytes: 4194304 pages of 4096 bytes give
        // 16384.
        info.systemMemoryMB = static_cast<long long>(pages) * pageSize / (1024 * 1024);
    }
    // The library may return 0 when the count is not known, which matches the record's own meaning
    // of 0.
    info.processorCount = static_cast<int>(std::thread::hardware_concurrency());
    info.processorType = ProcessorModel();
    info.platform = "Linux";
    info.screenWidth = engine::Screen::width();
    info.screenHeight = engine::Screen::height();
    info.screenDpi = engine::Screen::dpi();
    return info;
}

// The reference can dangle once Set replaces the source, so fetch it anew for each use.
ISystemInformationSource& SystemInformationSource::Current() {
    if (!current) {
        current = std::make_shared<MachineSystemInformation>();
    }
    return *current;
}

void SystemInformationSource::Set(std::shared_ptr<ISystemInformationSource> source) {
    current = std::move(source);
}

std::string DeviceInformationBlock(const SystemInformation& info, const std::string& version) {
    std::string out = "version=" + version;
    out += "\nSYSTEM INFO";
    out += "\n[system info]" + info.deviceModel;
    out += "\n[type]" + info.deviceType;
    out += "\n[os version]" + info.operatingSystem;
    out += fmt::format("\n[system memory size]{}", info.systemMemoryMB);
    out +=
        "\n[graphic device name]" + info.graphicsDeviceName + " (version " + info.graphicsDeviceVersion + ")";
    out += fmt::format("\n[graphic memory size]{}", info.graphicsMemoryMB);
    out += fmt::format("\n[graphic max texSize]{}", info.maxTextureSize);
    out += fmt::format("\n[graphic shader level]{}", info.graphicsShaderLevel);
    // Label and flag word are both C strings, which + cannot join, so the label is made a
    // std::string first.
    out += std::string("\n[support compute shader]") + Bool(info.supportsComputeShaders);
    out += std::string("\n[support gyro]") + Bool(info.supportsGyroscope);
    out += std::string("\n[support accelero]") + Bool(info.supportsAccelerometer);
    out += fmt::format("\n[processor count]{}", info.processorCount);
    out += "\n[processor type]" + info.processorType;
    out += std::string("\n[support 3d texture]") + Bool(info.supports3DTextures);
    out += std::string("\n[support shadow]") + Bool(info.supportsShadows);
    out += "\n[platform] " + info.platform;
    out += fmt::format("\n[screen size] {} x {}", info.screenWidth, info.screenHeight);
    out += fmt::format("\n[screen pixel density dpi] {}", info.screenDpi);
    out += std::string("\n[input:touch support] ") + Bool(info.touchSupported);
    out += std::string("\n[input:multi touch enabled] ") + Bool(info.multiTouchEnabled);
    return out;
}

} // namespace core
