// Interactive run: QApplication, host seam, splash and the modal main window.
#include "app/InteractiveRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QSplashScreen>
#include <cstdlib>
#include <optional>

#include "app/ProfileDlg.h"
#include "app/QtHost.h"
#include "app/StartupFolders.h"
#include "app/TesmarApp.h"
#include "app/TesmarDlg.h"
#include "app/TesmarLogic.h"
#include "common/HomeFolder.h"
#include "common/UnattendedHost.h"
#include "pcsettings/ComPortSetup.h"
#include "pcsettings/SetupSettings.h"
#include "terminal/Terminal.h"

namespace {

constexpr int kSplashMs = 750;

// "quorvex.ssp", else "oem.ssp", in the home folder: shown for a moment when present.
void ShowSplash(const std::filesystem::path& home) {
    for (const char* name : {"quorvex.ssp", "oem.ssp"}) {
        const std::filesystem::path file = home / name;
        if (!std::filesystem::exists(file))
            continue;
        QPixmap picture;
        if (!picture.load(QString::fromStdString(file.string()), "BMP"))
            return;
        QSplashScreen splash(picture);
        splash.show();
        splash.repaint();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kSplashMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        splash.hide();
        return;
    }
}

}  // namespace

bool DisplayAvailable() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
}

int RunInteractive(const std::filesystem::path& home, const StartupOptions& options,
                   const std::vector<std::string>& extraPorts) {
    int argc = 1;
    char name[] = "korvane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(TheApp().title));

    CQtHost host;
    CHostScope scope(host);
    EnsureFolder(home);

    CComPortSetup pcSettings(CComPortSetup::SystemPortListWith(extraPorts), home / kSetupFileName);
    if (options.profileFile.empty() && !options.listPortsOnly)
        ShowSplash(home);

    CTesmarLogic logic(pcSettings, TheApp());
    // The command line's work folders and recursive search reach the Modem Configuration tab
    // in this run too.
    CTesmarDlg window(logic, StartupDescriptorFolders(home, options));
    window.Terminal().SetEchoOff(options.terminalEchoOff);
    window.exec();
    return static_cast<int>(TheApp().returnCode);
}

void RunProfileWindow(CAdvancedConfigure& tab, const std::string& title, bool autoStart) {
    int argc = 1;
    char name[] = "korvane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    CQtHost host;
    CHostScope scope(host);
    CProfileDlg window(tab, QString::fromLocal8Bit(title.c_str()), autoStart);
    // A progress run is unattended: a message shows as the window's status and on stderr
    // instead of waiting for a click.
    CUnattendedHost unattended(host, [&window](const std::string& text) {
        window.Status()->setText(QString::fromLocal8Bit(text.c_str()));
    });
    std::optional<CHostScope> unattendedScope;
    if (autoStart)
        unattendedScope.emplace(unattended);
    window.exec();
}
