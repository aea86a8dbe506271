#include "tools/player/FrameworkBoot.h"

#include "core/EngineLogger.h"
#include "core/TolvikConsole.h"
#include "core/TolvikFPS.h"
#include "core/TolvikManager.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GUI.h"

#include <filesystem>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

namespace player {

namespace {

constexpr int kFpsTopLeft = 1;
constexpr int kFpsFontSize = 28;

void CopyEngineLogToFile(const std::string& writableFolder, bool removedAtExit) {
    std::string path = (std::filesystem::path(writableFolder) / "EngineLog.log").string();
    bool copied = true;
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        auto logger = std::make_shared<spdlog::logger>(Tolvik::EngineLogger::kLoggerName, sink);
        logger->flush_on(spdlog::level::trace);
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex& e) {
        copied = false;
        engine::Debug::LogWarning(std::string("player: the engine log is not copied to a file: ") + e.what());
    }
    Tolvik::EngineLogger::Init();
    if (copied)
        engine::Debug::Log("player: engine log copied to '" + path + "'" +
                           (removedAtExit
                                ? " (removed at exit with the run's temporary folder; --writable DIR "
                                  "keeps it)"
                                : ""));
}

} // namespace

void StartFramework(const std::string& writableFolder) {
    CopyEngineLog(writableFolder, false);
    ShowFrameworkOverlays();
}

void CopyEngineLog(const std::string& writableFolder, bool removedAtExit) {
    CopyEngineLogToFile(writableFolder, removedAtExit);
}

void ShowFrameworkOverlays() {
    Tolvik::TolvikManager* hub = Tolvik::TolvikManager::Instance();
    hub->ShowConsole(true);
    hub->ShowFPS(true, kFpsTopLeft, kFpsFontSize);
}

std::string FrameworkSummary() {
    const engine::SceneManager& scenes = engine::Scenes();
    std::string line = "player: framework:";
    auto* hub = scenes.FindObjectOfType<Tolvik::TolvikManager>();
    line += hub ? " hub '" + hub->GetGameObject().GetName() + "'" : " no hub";

    auto* console = scenes.FindObjectOfType<Tolvik::TolvikConsole>();
    if (!console) {
        line += ", no console";
    } else {
        line += ", console " + std::to_string(console->Logs().size()) + " message(s)";
        line += engine::GUIRecorder::FindWindow(Tolvik::TolvikConsole::kWindowId) ? " (window shown)"
                                                                                  : " (hidden)";
        for (const auto& log : console->Logs()) {
            line += std::string(" [") + engine::LogTypeName(log.type) + "] " + log.message;
            if (&log - console->Logs().data() >= 4) {
                line += " ...";
                break;
            }
        }
    }

    std::string fps;
    for (const std::string& label : engine::GUIRecorder::Labels())
        if (label.rfind("FPS:", 0) == 0) fps = label;
    line += fps.empty() ? ", no FPS overlay drawn" : ", overlay '" + fps + "'";
    return line;
}

} // namespace player
