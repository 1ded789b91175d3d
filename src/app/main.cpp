// The korvane executable: parses the command line and makes exactly one run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConfigurationRun.h"
#include "app/DemoModems.h"
#include "app/ExitStatus.h"
#include "app/InteractiveRun.h"
#include "app/PortListingRun.h"
#include "app/TesmarApp.h"
#include "app/UpdateHost.h"
#include "app/UpdateRun.h"
#include "app/UpdateWindow.h"
#include "common/ConsoleOutput.h"
#include "common/HomeFolder.h"
#include "pcsettings/PortList.h"
#include "serial/PortEnumerator.h"

int main(int argc, char** argv) {
    CTesmarApp& app = TheApp();
    app.ResetFlags();
    StartupOptions options;

    std::vector<std::string> args(argv + 1, argv + argc);
    // Parsing fills both options and the flags of the shared app object.
    SCommandLineResult parsed = ParseCommandLine(args, options, app);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korvane: %s\nTry 'korvane --help' for more information.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return kExitOk;
    }
    if (parsed.version) {
        std::printf("korvane %s\n", KORVANE_VERSION);
        return kExitOk;
    }
    // This runs after parsing, so a host given with /X is kept; the default applies only with the
    // program's own title.
    ApplyDefaultUpdateHost(app);

    // The demo keeps its files apart: every part of the program asks HomeFolderPath().
    if (parsed.demo)
        ::setenv("KORVANE_HOME", (HomeFolderPath() / "demo").c_str(), 1);
    const std::filesystem::path home = HomeFolderPath();

    std::vector<std::string> demoPorts;
    if (parsed.demo)
        demoPorts = RegisterDemoModems(home);
    if (options.listPortsOnly) {
        std::vector<std::string> ports = BuildPortList(EnumerateSerialPorts());
        // The demo modems are listed after the real ports.
        ports.insert(ports.end(), demoPorts.begin(), demoPorts.end());
        return RunPortListing(home, ports, stdout, stderr);
    }

    // The runs are tried in a fixed order: port listing, then update (which needs both /S and /D),
    // then configuration, then the interactive window.
    if (!options.updateServerFolder.empty() && !options.updateLocalFolder.empty()) {
        const SUpdateRunRequest request =
            UpdateRunRequest(home, options, app.updateHost, parsed.yes);
        return DisplayAvailable() ? RunUpdateWithWindow(request)
                                  : RunUpdateInConsole(request, stderr);
    }
    if (!options.profileFile.empty() || !options.modemTypeName.empty()) {
        // The profile window runner is used only for /I or /V; otherwise an empty
        // ProfileWindowRunner is passed.
        const bool window = options.interactiveProfile || options.showProfileProgress;
        if (window && !DisplayAvailable()) {
            std::fprintf(
                stderr,
                "korvane: /I and /V show the profile window and need a display (DISPLAY is "
                "not set); leave them out to configure without one\n");
            return kExitNoDisplay;
        }
        CConsoleOutput report(stderr);
        SRunRecord record;
        const std::uint32_t code =
            RunConfiguration(home, options, demoPorts,
                             window ? RunProfileWindow : ProfileWindowRunner(), report, &record);
        // The JSON goes to stdout while the report goes to stderr, so the two can be separated.
        if (parsed.json)
            std::printf("%s\n", ResultsJson(record).c_str());
        // The configuration result code is turned into the process exit status.
        return ExitStatusFor(code);
    }

    if (!DisplayAvailable()) {
        std::fprintf(
            stderr,
            "korvane: no display for the window (DISPLAY is not set); see 'korvane --help' "
            "for the runs that need none\n");
        return kExitNoDisplay;
    }
    return RunInteractive(home, options, demoPorts);
}
