#pragma once

namespace core {

// The crafting window as the layers below the interface see it: the window registers itself here
// (through GameServices) while it exists, so the server's appliers and the inventory can stop or
// respect a running craft without naming the window.
class ICraftingService {
public:
    virtual ~ICraftingService() = default;
    virtual bool IsCraftingInProgress() const = 0;
    // Ends a running craft without asking the server for its product; nothing when none runs.
    virtual void CancelCrafting() = 0;
};

// The escaped prisoner's package drop panel: told when the drops left changed outside it.
class IPackageDropService {
public:
    virtual ~IPackageDropService() = default;
    virtual void OnDropsLeftChanged() = 0;
};

} // namespace core
