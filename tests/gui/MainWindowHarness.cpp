// Main window test harness.
#include "MainWindowHarness.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "app/TesmarApp.h"
#include "sim/DescriptorParams.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "support/ShareFolder.h"

namespace fs = std::filesystem;

fs::path DemoUpdateFolder() {
    return ShareFolder() / "update";
}

void CopyDemoDescriptors(const fs::path& home) {
    fs::copy(DemoUpdateFolder(), home / "update", fs::copy_options::recursive);
}

SDescriptorFolders HomeFolders(const fs::path& home) {
    SDescriptorFolders folders;
    folders.home = home;
    return folders;
}

void SaveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    widget->grab().save(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
}

CMainWindowHarness::CMainWindowHarness(std::vector<std::string> ports, bool show)
    : pc_([ports] { return ports; }, home_ / "Setup.ini") {
    TheApp().ResetFlags();
    CopyDemoDescriptors(home_.Path());
    logic_ = std::make_unique<CTesmarLogic>(pc_, TheApp());
    window_ = std::make_unique<CTesmarDlg>(*logic_, HomeFolders(home_.Path()));
    if (!show)
        return;
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

CMainWindowHarness::~CMainWindowHarness() {
    window_.reset();
    TheApp().ResetFlags();
}

void CMainWindowHarness::ShowConfigurationTab() {
    window_->Tabs()->setCurrentIndex(kTabModemConfiguration);
    QApplication::processEvents();
}

CSimulatedVarro::CSimulatedVarro(std::string name) : name_(std::move(name)) {
    SSimConfig config;
    EXPECT_TRUE(LoadDescriptorParams(DemoUpdateFolder() / "varro/varro24_10a5.mxi", config));
    config.guardTimeMs = 100;
    config.pacing = false;
    modem_ = std::make_shared<CSimModem>(config);
    RegisterSimModem(name_, modem_);
}

CSimulatedVarro::~CSimulatedVarro() {
    UnregisterSimModem(name_);
}

void UseSimulatedPort(CMainWindowHarness& harness) {
    harness.PcSettings().SelectPort(0);
    harness.PcSettings().SetGuardTimeBefore("100");
    harness.PcSettings().SetResponseTimeout(500);
}
