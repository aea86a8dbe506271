#include "app/FirstScript.h"

#include "app/ADManager.h"
#include "app/AppManager.h"
#include "app/AppVersion.h"
#include "app/BootPackageCheck.h"
#include "app/BootSettings.h"
#include "app/FirstScriptDetail.h"
#include "core/Loom.h"
#include "core/TolvikManager.h"
#include "core/TolvikTest.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/UIButton.h"
#include "engine/WebRequest.h"
#include "lua/EngineResetManager.h"
#include "platform/HTTPRequest.h"
#include "platform/TapTapSDK.h"
#include "resources/BundleManager.h"
#include "resources/ResourceUtils.h"
#include "transfer/DownloadAsyncOperation.h"
#include "transfer/DownloadInfo.h"
#include "transfer/EngineWebRequestHandler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Waits for an engine web request to end.
class RequestDone final : public engine::Awaitable {
public:
    explicit RequestDone(std::shared_ptr<engine::WebRequest> request) : request_(std::move(request)) {}
    bool KeepWaiting() override { return !request_->isDone(); }

private:
    std::shared_ptr<engine::WebRequest> request_;
};

// "{0:f0}%" of progress * 100: a whole percentage, halves rounded away from zero.
std::string Percent(float progress) {
    float percent = progress * 100.0f;
    if (std::isnan(percent)) return "NaN%";
    if (std::isinf(percent)) return percent > 0 ? "Infinity%" : "-Infinity%";
    double rounded = std::round(static_cast<double>(percent));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", rounded == 0 ? 0.0 : rounded);
    return buffer;
}

// Reads up to `size` bytes at `offset` of `fd` into `out` (appended); false on a read error.
bool ReadAt(int fd, uint64_t offset, size_t size, std::string& out) {
    const size_t start = out.size();
    out.resize(start + size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, out.data() + start + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(start + got);
    return got == size;
}

// Reads what a pipe or another stream gives until its end, at most `maxSize` + 1 bytes.
bool ReadStream(int fd, uint64_t maxSize, std::string& out) {
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > maxSize) return true;
    }
}

std::function<void(const std::string&)> entryHook; // set only while no worker runs

// Compares the central directory the unzip reads with the one the check read, before anything is
// written, and passes the entries on to the unzip's own checks.
class CheckedUnpack final : public Tolvik::ZipHelper::UnzipCallback {
public:
    explicit CheckedUnpack(const BootPackageCheck::Directory& checked) : checked_(checked) {}

    std::optional<std::string> OnOpenArchive(const std::vector<Tolvik::ZipDirectoryEntry>& entries,
                                             const std::string& comment) override {
        const std::string differs = "the unzip reads another central directory than the check: ";
        if (entries.size() != checked_.entries.size())
            return differs + std::to_string(entries.size()) + " entries, the check read " +
                   std::to_string(checked_.entries.size());
        if (comment != checked_.comment) return differs + "another end record";
        for (size_t i = 0; i < entries.size(); ++i) {
            const Tolvik::ZipDirectoryEntry& e = entries[i];
            const BootPackageCheck::Entry& c = checked_.entries[i];
            if (e.name != c.name || e.compressedSize != c.compressedSize || e.size != c.size ||
                e.crc != c.crc || e.method != c.method)
                return differs + "entry " + std::to_string(i) + " '" + e.name + "'";
        }
        return std::nullopt;
    }
    bool OnPreUnzip(const Tolvik::ZipEntry& entry) override {
        if (entryHook) entryHook(entry.name);
        return true;
    }
    void OnPostUnzip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool) override {}

private:
    const BootPackageCheck::Directory& checked_;
};

// Why the unpacked copy under `top` is not every entry the check read, whole; nothing when it is.
std::optional<std::string> IncompleteCopy(const fs::path& staging,
                                          const BootPackageCheck::Directory& checked) {
    for (const BootPackageCheck::Entry& e : checked.entries) {
        std::error_code ec;
        const fs::path path = staging / e.name;
        if (e.name.ends_with('/') ? !fs::is_directory(path, ec)
                                  : !fs::is_regular_file(path, ec) || fs::file_size(path, ec) != e.size || ec)
            return "the unpacked copy of '" + e.name + "' is missing or incomplete";
    }
    return std::nullopt;
}

// Switches the unpacked folder `fresh` in as `live`: the live folder is moved aside to `aside`,
// the fresh one renamed in, the old one removed. On a failure the live folder is put back.
std::optional<std::string> SwitchIn(const fs::path& fresh, const fs::path& live, const fs::path& aside) {
    std::error_code ec;
    fs::remove_all(aside, ec);
    if (ec) return "cannot remove " + aside.string() + ": " + ec.message();
    const bool hadLive = fs::exists(fs::symlink_status(live, ec));
    if (hadLive) {
        fs::rename(live, aside, ec);
        if (ec) return "cannot move " + live.string() + " aside: " + ec.message();
    }
    fs::rename(fresh, live, ec);
    if (ec) {
        std::string why = "cannot rename " + fresh.string() + " to " + live.string() + ": " + ec.message();
        std::error_code back;
        if (hadLive) fs::rename(aside, live, back);
        return why;
    }
    fs::remove_all(aside, ec);
    if (ec) engine::Debug::LogWarning("FirstScript: cannot remove " + aside.string() + ": " + ec.message());
    return std::nullopt;
}

} // namespace

std::optional<std::string> FirstScriptDetail::ReadPackage(const std::string& path,
                                                          const std::string& publicKey, uint64_t maxSize,
                                                          std::string& bytes,
                                                          BootPackageCheck::Directory& directory) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + path;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (std::optional<std::string> why = BootPackageCheck::KeyRefusal(publicKey)) return why;
    const std::string tooLarge =
        "the package is larger than the limit of " + std::to_string(maxSize) + " bytes";
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "cannot read " + path;
    if (S_ISREG(st.st_mode)) {
        const auto size = static_cast<uint64_t>(st.st_size);
        if (size > maxSize) return tooLarge + " (" + std::to_string(size) + " bytes)";
        // The end record, comment and signature form first, from the tail alone.
        const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, BootPackageCheck::kTailSize));
        if (!ReadAt(fd, size - tailSize, tailSize, bytes)) return "cannot read " + path;
        if (std::optional<std::string> why = BootPackageCheck::TailRefusal(bytes, size)) return why;
        bytes.clear();
        bytes.shrink_to_fit();
        if (!ReadAt(fd, 0, static_cast<size_t>(size), bytes)) return "cannot read " + path;
    } else {
        // A pipe or a device: what it gives until its end, up to the limit.
        if (!ReadStream(fd, maxSize, bytes)) return "cannot read " + path;
        if (bytes.size() > maxSize) return tooLarge;
    }
    return BootPackageCheck::Refusal(bytes, publicKey, &directory);
}

void FirstScriptDetail::RecoverHotUpdateFolder(const std::string& dataPath) {
    const fs::path live = fs::path(dataPath) / Tolvik::ResourceUtils::HotUpdateFolder;
    fs::path staging = live, aside = live;
    staging += kStagingSuffix;
    aside += kAsideSuffix;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(staging, ec))) {
        engine::Debug::Log("FirstScript: removing the unfinished unpack " + staging.string());
        fs::remove_all(staging, ec);
        if (ec) engine::Debug::LogError("cannot delete " + staging.string() + ": " + ec.message());
    }
    if (!fs::exists(fs::symlink_status(aside, ec))) return;
    // Moved aside and not yet replaced: the earlier version comes back. Replaced: it goes.
    const bool replaced = fs::is_directory(live, ec) && !fs::is_empty(live, ec);
    if (replaced) {
        engine::Debug::Log("FirstScript: removing the replaced hot update " + aside.string());
        fs::remove_all(aside, ec);
        if (ec) engine::Debug::LogError("cannot delete " + aside.string() + ": " + ec.message());
        return;
    }
    engine::Debug::Log("FirstScript: restoring the hot update moved aside to " + aside.string());
    fs::remove_all(live, ec);
    fs::rename(aside, live, ec);
    if (ec) engine::Debug::LogError("cannot restore " + aside.string() + ": " + ec.message());
}

void FirstScriptDetail::SetUnzipEntryHook(std::function<void(const std::string&)> hook) {
    entryHook = std::move(hook);
}

int64_t FirstScriptDetail::ParseInt64(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    std::string_view digits = begin == std::string::npos
                                  ? std::string_view()
                                  : std::string_view(text).substr(begin, end - begin + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // A count of bytes: from_chars would take a minus sign, which no length may carry.
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || digits.front() == '-' || ec != std::errc() || ptr != digits.data() + digits.size())
        throw std::invalid_argument("Content-Length is not a count of bytes: '" + text + "'");
    return value;
}

// What the unzip worker shares with the main thread. The worker publishes the result first and
// the finished flag last, with release ordering; the main thread reads the finished flag with
// acquire ordering, so a reader that sees it set also sees the result.
struct FirstScript::UnzipState final : Tolvik::ZipHelper::UnzipCallback {
    std::atomic<bool> unZipStatus{false};
    std::atomic<bool> unZipSuccess{false};

    // Set while a worker runs; the worker clears it as its last step.
    std::mutex mutex;
    std::condition_variable ended;
    bool workerRunning = false;

    // Copied on the main thread before the worker starts.
    std::string dataPath;
    std::string archivePath;
    std::string publicKey;
    uint64_t maxPackageSize = 0;

    bool OnPreUnzip(const Tolvik::ZipEntry&) override { return true; }
    void OnPostUnzip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool result) override {
        unZipSuccess.store(result, std::memory_order_relaxed);
        unZipStatus.store(true, std::memory_order_release);
    }
};

// Owns the unzip worker's thread, on a persistent object of its own: the boot scene may go (or be
// loaded anew) while the worker runs, and the thread must neither be left detached nor make the
// scene change wait. The object is destroyed at the latest when the engine shuts down, and its
// destroy callback joins the thread, so no worker outlives the engine. Main thread only; the
// worker sees only its UnzipState.
class FirstScript::UnzipWorker final : public engine::Component {
    ENGINE_OBJECT(UnzipWorker, "FirstScript.UnzipWorker", engine::Component)
public:
    // The holder, made at first use.
    static UnzipWorker& Get() {
        if (auto* live = engine::Scenes().FindObjectOfType<UnzipWorker>()) return *live;
        engine::GameObject* object = engine::GameObject::Create("FirstScript.UnzipWorker");
        engine::DontDestroyOnLoad(object);
        return *object->AddComponent<UnzipWorker>();
    }
    // The holder when there is one.
    static UnzipWorker* Find() { return engine::Scenes().FindObjectOfType<UnzipWorker>(); }

    ~UnzipWorker() override { Join(); }

    // The state of the last worker started, or null.
    const std::shared_ptr<UnzipState>& State() const { return state_; }

    bool Running() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->workerRunning;
    }

    void Start(std::shared_ptr<UnzipState> state) {
        Join(); // the previous worker has ended: a press while it runs is ignored
        state->workerRunning = true;
        state_ = state;
        thread_ = std::thread(&FirstScript::StartUnZipFile, std::move(state));
    }

    bool Wait(std::chrono::milliseconds timeout) {
        if (!state_) return true;
        std::unique_lock lock(state_->mutex);
        if (!state_->ended.wait_for(lock, timeout, [&] { return !state_->workerRunning; })) return false;
        lock.unlock();
        Join();
        return true;
    }

protected:
    void OnDestroy() override {
        if (Running()) engine::Debug::Log("FirstScript: waiting for the unzip worker to end");
        Join();
    }

private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::shared_ptr<UnzipState> state_;
    std::thread thread_;
};

void FirstScript::DeclareFields(engine::FieldList<FirstScript>& f) {
    f.Add("title", &FirstScript::title)
        .Add("updateBtn", &FirstScript::updateBtn)
        .Add("nextBtn", &FirstScript::nextBtn)
        .Add("unZipBtn", &FirstScript::unZipBtn)
        .Add("fixBtn", &FirstScript::fixBtn)
        .Add("testBtn", &FirstScript::testBtn)
        .Add("loginBtn", &FirstScript::loginBtn)
        .Add("jindu", &FirstScript::jindu)
        .Add("statusText", &FirstScript::statusText);
}

std::string FirstScript::HotUpdateUrl() {
    return "http://" + BootSettings::hotUpdateHost + ":" + std::to_string(BootSettings::hotUpdatePort) +
           kHotUpdatePackagePath;
}

void FirstScript::Awake() {
    // What a killed unpack left is never read: cleaned up before anything reads bundles. A worker
    // still running (this scene loaded anew) owns those folders.
    UnzipWorker* worker = UnzipWorker::Find();
    if (!worker || !worker->Running())
        FirstScriptDetail::RecoverHotUpdateFolder(engine::Application::persistentDataPath());
    statusText->text =
        std::to_string(engine::Screen::width()) + "*" + std::to_string(engine::Screen::height());
    title->SetActive(true);

    engine::Ref<FirstScript> self(this);
    auto listen = [&self](const engine::Ref<engine::GameObject>& button, void (FirstScript::*action)()) {
        engine::Ref<engine::UIButton> ui = button->GetComponent<engine::UIButton>();
        ui->onClick.AddListener([self, action] {
            if (FirstScript* live = self.Get()) (live->*action)();
        });
    };
    listen(updateBtn, &FirstScript::UpdateLuaAsset);
    listen(nextBtn, &FirstScript::NextScene);
    listen(unZipBtn, &FirstScript::UnZipFile);
    listen(fixBtn, &FirstScript::fixHotUpdate);
    listen(testBtn, &FirstScript::TestAction);
    listen(loginBtn, &FirstScript::LoginAction);

    jinduText = jindu->GetComponent<engine::UIText>();

    Tolvik::Loom::Initialize();
    Tolvik::TolvikManager::Instance()->isEncrypAssetBundle = true;
    engine::Application::setTargetFrameRate(kTargetFrameRate);
    (void)TolvikTest::AddTest(1, 2);
    Tolvik::TolvikManager::Instance()->ShowConsole(true);
    Tolvik::ADManager::Instance();
    AppManager::Init();
    platform::TapTapSDK::Init({BootSettings::tapClientId, BootSettings::tapClientToken,
                               BootSettings::tapServerUrl, platform::TapRegion::CN});
    platform::TapLogin::Init(BootSettings::tapClientId);
}

void FirstScript::SetJindu(const std::string& text) { jinduText->text = text; }

void FirstScript::UpdateLuaAsset() {
    if (postRequest_ && engine::Engine::Current().IsRoutineRunning(postRequest_)) {
        engine::Debug::Log("正在下载，忽略本次点击");
        return;
    }
    engine::Debug::Log("准备更新");
    postRequest_ = StartRoutine(PostRequest());
}

engine::Routine FirstScript::PostRequest() {
    std::vector<std::shared_ptr<Tolvik::DownloadInfo>> files{
        std::make_shared<Tolvik::DownloadInfo>(HotUpdateUrl())};
    for (const auto& info : files) {
        if (info->totalSize != 0) continue;
        std::shared_ptr<engine::WebRequest> head = engine::WebRequest::Head(info->url);
        head->timeout = FirstScriptDetail::headTimeoutSeconds; // a server that never answers ends it
        head->SendWebRequest();
        co_await std::make_shared<RequestDone>(head);
        if (head->result() != engine::WebRequestResult::ConnectionError &&
            head->result() != engine::WebRequestResult::ProtocolError)
            info->totalSize = FirstScriptDetail::ParseInt64(head->GetResponseHeader("Content-Length"));
        engine::Debug::Log("文件大小:" + std::to_string(info->totalSize.load()));
    }

    std::shared_ptr<Tolvik::DownloadAsyncOperation> operation =
        Tolvik::DownloadAsyncOperation::Start<Tolvik::EngineWebRequestHandler>(files, 1);
    engine::Ref<FirstScript> self(this);
    operation->completed.Add([self](Tolvik::DownloadAsyncOperation&) {
        if (FirstScript* live = self.Get()) live->OnDownloadCompleted();
    });
    for (;;) {
        if (operation->isDone()) {
            co_await engine::NextFrame{};
            co_return;
        }
        SetJindu(Percent(operation->progress()));
        co_await engine::EndOfFrame{};
    }
}

void FirstScript::OnDownloadCompleted() {
    engine::Debug::Log("下载完成");
    SetJindu("100%");
}

void FirstScript::TestAction() {
    static constexpr char kBody[] = "Hello";
    auto request = std::make_shared<platform::HTTPRequest>(
        AppVersion::checkVersionUrl(), platform::HTTPMethods::Post, &FirstScript::HttpRequestCallback);
    request->RawData.assign(kBody, kBody + sizeof kBody - 1);
    request->Send();
}

void FirstScript::HttpRequestCallback(platform::HTTPRequest& request, platform::HTTPResponse* response) {
    if (request.State() == platform::HTTPRequestStates::Finished && response && response->IsSuccess)
        engine::Debug::Log(response->DataAsText);
}

void FirstScript::UnZipFile() {
    engine::Debug::Log("准备解压111");
    engine::Debug::Log("准备解压222");
    if (IsUnzipping()) {
        engine::Debug::Log("解压进行中，忽略本次点击");
        return;
    }
    UnzipWorker& worker = UnzipWorker::Get();

    // A fresh share for each worker: unZipStatus starts cleared, unZipSuccess keeps its last value.
    auto state = std::make_shared<UnzipState>();
    if (worker.State())
        state->unZipSuccess.store(worker.State()->unZipSuccess.load(std::memory_order_relaxed));
    state->dataPath = engine::Application::persistentDataPath();
    state->archivePath =
        (fs::path(state->dataPath) / (Tolvik::ResourceUtils::HotUpdateFolder + ".zip")).string();
    state->publicKey = BootSettings::hotUpdatePublicKey;
    state->maxPackageSize = BootSettings::hotUpdateMaxPackageSize;
    unzip_ = state;

    worker.Start(state);
    unzipListener_ = StartRoutine(ListenerUnZipStatus(state));
}

void FirstScript::StartUnZipFile(std::shared_ptr<UnzipState> state) {
    engine::Debug::Log("准备解压333");
    engine::Debug::Log(state->dataPath);
    engine::Debug::Log(Tolvik::ResourceUtils::HotUpdateFolder);
    engine::Debug::Log(state->archivePath);
    engine::Debug::Log(state->dataPath);

    // The package is read once, checked, and the very bytes checked are unpacked, into a staging
    // folder beside the hot-update folder; only a whole, checked copy is switched in.
    bool result = false;
    std::optional<std::string> refusal;
    std::string package;
    BootPackageCheck::Directory directory;
    try {
        refusal = FirstScriptDetail::ReadPackage(state->archivePath, state->publicKey, state->maxPackageSize,
                                                 package, directory);
    } catch (const std::exception& e) { // out of memory for a huge file
        refusal = std::string("the package cannot be read: ") + e.what();
    }
    if (refusal) {
        engine::Debug::LogError("hot-update package refused: " + *refusal);
    } else {
        const fs::path live = fs::path(state->dataPath) / Tolvik::ResourceUtils::HotUpdateFolder;
        fs::path staging = live, aside = live;
        staging += FirstScriptDetail::kStagingSuffix;
        aside += FirstScriptDetail::kAsideSuffix;
        std::error_code ec;
        fs::remove_all(staging, ec);
        CheckedUnpack unpack(directory);
        auto in = std::make_unique<std::istringstream>(std::move(package), std::ios::binary);
        result = Tolvik::ZipHelper::UnzipFile(std::move(in), staging.string(), "", &unpack);
        std::optional<std::string> failure;
        if (result) failure = IncompleteCopy(staging, directory);
        const fs::path fresh = staging / Tolvik::ResourceUtils::HotUpdateFolder;
        if (result && !failure && !fs::exists(fresh, ec)) fs::create_directories(fresh, ec); // no entries
        if (result && !failure) failure = SwitchIn(fresh, live, aside);
        if (failure) {
            engine::Debug::LogError("hot-update package not unpacked: " + *failure);
            result = false;
        }
        fs::remove_all(staging, ec);
    }
    state->OnFinished(result);
    engine::Debug::Log(result ? "解压成功" : "解压失败");
    engine::Debug::Log("准备解压444");

    std::lock_guard lock(state->mutex);
    state->workerRunning = false;
    state->ended.notify_all();
}

bool FirstScript::OnPreUnzip(const Tolvik::ZipEntry&) { return true; }

void FirstScript::OnPostUnzip(const Tolvik::ZipEntry&) {}

void FirstScript::OnFinished(bool result) {
    if (unzip_) unzip_->OnFinished(result);
}

bool FirstScript::IsDownloading() const {
    return postRequest_ && engine::Engine::Current().IsRoutineRunning(postRequest_);
}

bool FirstScript::IsUnzipping() const {
    if (unzipListener_ && engine::Engine::Current().IsRoutineRunning(unzipListener_)) return true;
    UnzipWorker* worker = UnzipWorker::Find();
    return worker && worker->Running();
}

bool FirstScript::WaitForUnzipWorker(std::chrono::milliseconds timeout) {
    UnzipWorker* worker = UnzipWorker::Find();
    return !worker || worker->Wait(timeout);
}

engine::Routine FirstScript::ListenerUnZipStatus(std::shared_ptr<UnzipState> state) {
    while (!state->unZipStatus.load(std::memory_order_acquire))
        co_await engine::EndOfFrame{};
    SetJindu(state->unZipSuccess.load(std::memory_order_relaxed) ? "解压成功" : "解压失败");
    for (;;) {
        if (Tolvik::BundleManager::Instance()->CanDispose()) {
            Tolvik::BundleManager::Instance()->Dispose();
            co_await engine::NextFrame{};
            co_return;
        }
        co_await engine::EndOfFrame{};
    }
}

void FirstScript::fixHotUpdate() {
    if (IsDownloading()) {
        engine::Debug::Log("正在下载，忽略本次点击");
        return;
    }
    if (IsUnzipping()) {
        engine::Debug::Log("解压进行中，忽略本次点击");
        return;
    }
    std::string hotUpdate = Tolvik::ResourceUtils::HotUpdatePath();
    std::string archive = hotUpdate + ".zip";
    bool deleted = true;
    auto fail = [&deleted](const std::string& path, const std::error_code& ec) {
        engine::Debug::LogError("cannot delete " + path + ": " + ec.message());
        deleted = false;
    };
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(archive, ec)))
        fail(archive, std::make_error_code(std::errc::is_a_directory)); // not the package: kept
    else if (fs::exists(fs::symlink_status(archive, ec)) && !fs::remove(archive, ec) && ec)
        fail(archive, ec);
    if (fs::is_directory(hotUpdate, ec) && fs::remove_all(hotUpdate, ec) == static_cast<std::uintmax_t>(-1))
        fail(hotUpdate, ec);
    if (deleted) SetJindu("已删除");
}

void FirstScript::NextScene() { JumpToScene(kLaunchScene); }

void FirstScript::LoginAction() { JumpToScene(kLoginScene); }

void FirstScript::JumpToScene(const std::string& scenePath) {
    EngineResetManager::TryDoReset();
    EngineResetManager::resetSceneIndex = engine::Scenes().GetActiveScene().GetBuildIndex();
    Tolvik::BundleManager* bundles = Tolvik::BundleManager::Instance();
    std::optional<std::string> bundle = bundles->AssetBundleName(scenePath);
    if (!bundle) throw std::runtime_error("Can't find " + scenePath);
    bundles->LoadBundle(*bundle, false);
    engine::Scenes().LoadScene(scenePath);
}
