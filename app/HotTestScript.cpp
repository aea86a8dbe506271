#include "app/HotTestScript.h"

#include "engine/Debug.h"

void HotTestScript::Start() { engine::Debug::Log(kStartLine); }
