#pragma once

#include <memory>
#include <string>

namespace core {

// What the feedback form reports about the machine. A value the source cannot learn is "unknown"
// (texts) or 0 / false.
struct SystemInformation {
    std::string deviceModel = "unknown";
    std::string deviceType = "unknown";
    std::string operatingSystem = "unknown";
    long long systemMemoryMB = 0;
    std::string graphicsDeviceName = "unknown";
    std::string graphicsDeviceVersion = "unknown";
    long long graphicsMemoryMB = 0;
    int maxTextureSize = 0;
    int graphicsShaderLevel = 0;
    bool supportsComputeShaders = false;
    bool supportsGyroscope = false;
    bool supportsAccelerometer = false;
    int processorCount = 0;
    std::string processorType = "unknown";
    bool supports3DTextures = false;
    bool supportsShadows = false;
    std::string platform = "unknown";
    int screenWidth = 0;
    int screenHeight = 0;
    float screenDpi = 0.0f;
    bool touchSupported = false;
    bool multiTouchEnabled = false;
};

// Where the system information comes from; tests install a fixed one.
class ISystemInformationSource {
public:
    virtual ~ISystemInformationSource() = default;
    virtual SystemInformation Read() = 0;
};

// The running machine: uname, the physical memory, the processors (/proc/cpuinfo), the DMI product
// name, and the engine's screen. The engine's backends do not report their renderer, so the graphics
// values stay unknown.
class MachineSystemInformation : public ISystemInformationSource {
public:
    SystemInformation Read() override;
};

// The source in use (the machine unless replaced).
class SystemInformationSource {
public:
    static ISystemInformationSource& Current();
    // Null puts the machine's source back.
    static void Set(std::shared_ptr<ISystemInformationSource> source);
};

// The device block the feedback form appends: "version=" and the version, then one line per value,
// each "\n[name]" (or "\n[name] " for the platform, screen and input lines) followed by the value.
std::string DeviceInformationBlock(const SystemInformation& info, const std::string& version);

} // namespace core
