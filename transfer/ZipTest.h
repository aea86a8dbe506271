// A small demonstration of ZipHelper, driven by two scene buttons: zip the data folder's "UI/"
// into "UI.zip", and fetch "UI.zip" with a web request and unzip the bytes into the temporary
// cache folder. Each writes how long it took when it finishes.
#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/TypeInfo.h"
#include "transfer/ZipHelper.h"

namespace Tolvik {

// Leaves out the engine's ".meta" side files and writes the zip's duration at the end.
class ZipResult : public ZipHelper::ZipCallback {
public:
    bool OnPreZip(const ZipEntry& entry) override;
    void OnPostZip(const ZipEntry& entry) override {}
    void OnFinished(bool result) override;
};

// Takes every entry and writes the unzip's duration at the end.
class UnZipResult : public ZipHelper::UnzipCallback {
public:
    bool OnPreUnzip(const ZipEntry& entry) override { return true; }
    void OnPostUnzip(const ZipEntry& entry) override {}
    void OnFinished(bool result) override;
};

class ZipTest : public engine::Component {
    ENGINE_OBJECT(ZipTest, "Tolvik.ZipTest", engine::Component)
public:
    // Real time since start-up at the start of the last action.
    static float sTime;

    std::unique_ptr<ZipResult> ZipCB;
    std::unique_ptr<UnZipResult> UnZipCB;

    // Zips <packaged data>/UI/ into <packaged data>/UI.zip, without password, at level 6.
    void OnClickZip();
    // Fetches <packaged data>/UI.zip and unzips it into the temporary cache folder.
    void OnClickUnZip();

protected:
    void Start() override {}

private:
    engine::Routine UnZipRoutine();
};

} // namespace Tolvik
