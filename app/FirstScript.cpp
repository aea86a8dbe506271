#include "app/FirstScript.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "app/ADManager.h"
#include "app/AppManager.h"
#include "app/AppVersion.h"
#include "app/BootPackageCheck.h"
#include "app/BootSettings.h"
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

// A header value as a signed 64-bit decimal integer: optional surrounding white space and an
// optional sign. Throws std::invalid_argument for anything else.
int64_t ParseInt64(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    std::string_view digits = begin == std::string::npos ? std::string_view() : std::string_view(text).substr(begin, end - begin + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
        throw std::invalid_argument("Content-Length is not a 64-bit integer: '" + text + "'");
    return value;
}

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

}  // namespace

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
    std::string expectedDigest;

    bool OnPreUnzip(const Tolvik::ZipEntry&) override { return true; }
    void OnPostUnzip(const Tolvik::ZipEntry&) override {}
    void OnFinished(bool result) override {
        unZipSuccess.store(result, std::memory_order_relaxed);
        unZipStatus.store(true, std::memory_order_release);
    }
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

FirstScript::~FirstScript() {
    // The worker owns its share of the state and runs to its end on its own.
    if (unzipWorker_.joinable()) unzipWorker_.detach();
}

std::string FirstScript::HotUpdateUrl() {
    return "http://" + BootSettings::hotUpdateHost + ":" + std::to_string(BootSettings::hotUpdatePort) +
           kHotUpdatePackagePath;
}

void FirstScript::Awake() {
    statusText->text = std::to_string(engine::Screen::width()) + "*" + std::to_string(engine::Screen::height());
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
    platform::TapTapSDK::Init({BootSettings::tapClientId, BootSettings::tapClientToken, BootSettings::tapServerUrl,
                               platform::TapRegion::CN});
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
    std::vector<std::shared_ptr<Tolvik::DownloadInfo>> files{std::make_shared<Tolvik::DownloadInfo>(HotUpdateUrl())};
    for (const auto& info : files) {
        if (info->totalSize != 0) continue;
        std::shared_ptr<engine::WebRequest> head = engine::WebRequest::Head(info->url);
        head->SendWebRequest();
        co_await std::make_shared<RequestDone>(head);
        if (head->result() != engine::WebRequestResult::ConnectionError &&
            head->result() != engine::WebRequestResult::ProtocolError)
            info->totalSize = ParseInt64(head->GetResponseHeader("Content-Length"));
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
    auto request = std::make_shared<platform::HTTPRequest>(AppVersion::checkVersionUrl(), platform::HTTPMethods::Post,
                                                           &FirstScript::HttpRequestCallback);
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
    if (unzip_) {
        std::lock_guard lock(unzip_->mutex);
        if (unzip_->workerRunning) {
            engine::Debug::Log("解压进行中，忽略本次点击");
            return;
        }
    }
    if (unzipWorker_.joinable()) unzipWorker_.join();  // the previous worker has ended

    // A fresh share for each worker: unZipStatus starts cleared, unZipSuccess keeps its last value.
    auto state = std::make_shared<UnzipState>();
    if (unzip_) state->unZipSuccess.store(unzip_->unZipSuccess.load(std::memory_order_relaxed));
    state->dataPath = engine::Application::persistentDataPath();
    state->archivePath = (fs::path(state->dataPath) / (Tolvik::ResourceUtils::HotUpdateFolder + ".zip")).string();
    state->expectedDigest = BootSettings::hotUpdatePackageSha256;
    state->workerRunning = true;
    unzip_ = state;

    unzipWorker_ = std::thread(&FirstScript::StartUnZipFile, state);
    StartRoutine(ListenerUnZipStatus(state));
}

void FirstScript::StartUnZipFile(std::shared_ptr<UnzipState> state) {
    engine::Debug::Log("准备解压333");
    engine::Debug::Log(state->dataPath);
    engine::Debug::Log(Tolvik::ResourceUtils::HotUpdateFolder);
    engine::Debug::Log(state->archivePath);
    engine::Debug::Log(state->dataPath);

    // The package is checked and unpacked from one open file, so what is unpacked is what was checked.
    bool result = false;
    auto in = std::make_unique<std::ifstream>(state->archivePath, std::ios::binary);
    std::optional<std::string> refusal;
    if (!*in)
        refusal = "cannot open " + state->archivePath;
    else
        refusal = BootPackageCheck::Refusal(*in, state->expectedDigest);
    if (refusal) {
        engine::Debug::LogError("hot-update package refused: " + *refusal);
        state->OnFinished(false);
    } else {
        in->clear();
        in->seekg(0);
        result = Tolvik::ZipHelper::UnzipFile(std::move(in), state->dataPath, "", state.get());
    }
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

bool FirstScript::WaitForUnzipWorker(std::chrono::milliseconds timeout) {
    if (!unzip_) return true;
    std::unique_lock lock(unzip_->mutex);
    if (!unzip_->ended.wait_for(lock, timeout, [&] { return !unzip_->workerRunning; })) return false;
    lock.unlock();
    if (unzipWorker_.joinable()) unzipWorker_.join();
    return true;
}

engine::Routine FirstScript::ListenerUnZipStatus(std::shared_ptr<UnzipState> state) {
    while (!state->unZipStatus.load(std::memory_order_acquire)) co_await engine::EndOfFrame{};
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
    std::string hotUpdate = Tolvik::ResourceUtils::HotUpdatePath();
    std::string archive = hotUpdate + ".zip";
    if (fs::exists(archive) && !fs::is_directory(archive)) fs::remove(archive);
    if (fs::is_directory(hotUpdate)) fs::remove_all(hotUpdate);
    SetJindu("已删除");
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
