// Update run with windows.
#include "app/UpdateWindow.h"

#include <QApplication>

#include "app/QtHost.h"
#include "app/UpdateRun.h"
#include "common/Host.h"
#include "update/DownloadMXIFile.h"
#include "update/DownloadMXIFileDlg.h"

int RunUpdateWithWindow(const SUpdateRunRequest& request) {
    // QApplication keeps references to argc and argv, so both live in this frame for as long as
    // the application does; argv ends with a null pointer.
    int argc = 1;
    char name[] = "korvane";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    CQtHost host;
    CHostScope scope(host);

    CDownloadMXIFile logic(request.home, request.server);
    InstallSourceTree(logic, request);
    // --yes skips the message box; any answer but Yes ends the run with 0 after the install.
    if (!request.yes && Host().MessageBox(kUpdateQuestion, "Question", MsgButtons::YesNo,
                                          MsgIcon::Question) != MsgAnswer::Yes)
        return 0;
    CDownloadMXIFileDlg dialog(logic);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The exit status is read from the logic once the automatic dialog run returns.
    dialog.RunAutomatic();
    return UpdateRunStatus(logic);
}
