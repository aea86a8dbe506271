#include "resources/PendingBundleUses.h"

#include <utility>

namespace Tolvik {

namespace {

// What a claim holds: the table it counts in (gone after Forget) and the name it counts.
struct Entry {
    Entry(const std::shared_ptr<std::unordered_map<std::string, int>>& table, std::string bundleName)
        : counts(table), name(std::move(bundleName)) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
        auto table = counts.lock();
        if (!table) return;
        auto it = table->find(name);
        if (it != table->end() && --it->second <= 0) table->erase(it);
    }

    std::weak_ptr<std::unordered_map<std::string, int>> counts;
    std::string name;
};

} // namespace

PendingBundleUses::Claim PendingBundleUses::Take(const std::string& bundleName) {
    ++(*counts_)[bundleName];
    return std::make_shared<const Entry>(counts_, bundleName);
}

bool PendingBundleUses::IsClaimed(const std::string& bundleName) const {
    return counts_->contains(bundleName);
}

void PendingBundleUses::Forget() { counts_ = std::make_shared<Counts>(); }

} // namespace Tolvik
