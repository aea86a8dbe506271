// The test component of hot-updated content: a scene or template shipped in a hot-update package
// carries it, and its first-frame callback announces in the log that the new content is running.
#pragma once

#include "engine/Component.h"

class HotTestScript : public engine::Component {
    ENGINE_OBJECT(HotTestScript, "HotTestScript", engine::Component)
public:
    static constexpr const char* kStartLine = "热更新测试脚本初始化完成";

protected:
    void Start() override;
    void Update() override {}
};
