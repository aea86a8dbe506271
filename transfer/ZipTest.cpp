/*
 * Times a zip and an unzip of the packaged "UI/" folder. Each click stores the current time in
 * sTime before starting work, and the callback object's OnFinished logs the difference. The zip
 * runs to its end inside the click; the unzip waits in a routine for a web request and then
 * unpacks the received bytes, so its figure includes the fetch.
 */
#include "transfer/ZipTest.h"

#include <filesystem>
#include <vector>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"

namespace Tolvik {

namespace fs = std::filesystem;

float ZipTest::sTime = 0;

namespace {

std::string Elapsed() { return std::to_string(engine::Time::realtimeSinceStartup() - ZipTest::sTime); }

// A URL for a path of the packaged data folder (which may already be a URL).
std::string UrlFor(const std::string& path) {
    if (path.find("://") != std::string::npos) return path;
    return "file://" + fs::absolute(path).string();
}

// An awaitable that waits for a web request to end.
struct RequestDone : engine::Awaitable {
    std::shared_ptr<engine::WebRequest> request;
    bool KeepWaiting() override { return !request->isDone(); }
};

} // namespace

bool ZipResult::OnPreZip(const ZipEntry& entry) {
    if (!entry.IsFile()) return true;
    // The text after the last dot decides, case included: "UI/a.png.meta" is left out, while
    // "UI/meta", with no dot, is packed.
    size_t dot = entry.name.rfind('.');
    return dot == std::string::npos || entry.name.compare(dot + 1, std::string::npos, "meta") != 0;
}

void ZipResult::OnFinished(bool result) { engine::Debug::Log("Zip Finished : " + Elapsed()); }

void UnZipResult::OnFinished(bool result) { engine::Debug::Log("UnZip Finished : " + Elapsed()); }

void ZipTest::OnClickZip() {
    sTime = engine::Time::realtimeSinceStartup();
    ZipCB = std::make_unique<ZipResult>();
    const std::string data = engine::Application::packagedDataPath();
    std::vector<std::string> items{(fs::path(data) / "UI/").string()};
    ZipHelper::Zip(&items, (fs::path(data) / "UI.zip").string(), "", ZipCB.get(), 6);
}

void ZipTest::OnClickUnZip() {
    engine::Debug::Log("Start UnZip");
    sTime = engine::Time::realtimeSinceStartup();
    // A member rather than a local, because the routine still needs the object after the click has
    // returned.
    UnZipCB = std::make_unique<UnZipResult>();
    StartRoutine(UnZipRoutine());
}

engine::Routine ZipTest::UnZipRoutine() {
    auto done = std::make_shared<RequestDone>();
    done->request = engine::WebRequest::Get(
        UrlFor((fs::path(engine::Application::packagedDataPath()) / "UI.zip").string()));
    auto buffer = std::make_shared<engine::DownloadHandlerBuffer>();
    done->request->downloadHandler = buffer;
    done->request->SendWebRequest();
    co_await done;
    // Ending here skips the unpack, so OnFinished is not called and no duration is logged.
    if (done->request->result() != engine::WebRequestResult::Success) {
        engine::Debug::LogError("Load File Failed: " + done->request->error());
        co_return;
    }
    engine::Debug::Log("Load File Suc.");
    ZipHelper::UnzipFile(&buffer->data(), engine::Application::temporaryCachePath(), "", UnZipCB.get());
}

} // namespace Tolvik
