// korvane-modemsim: a simulated radio modem on a pseudo-terminal or over TCP, for trying the
// program without hardware and for tests that run the program as a separate process.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/ModemSimOptions.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"
#include "sim/SimRecord.h"
#include "sim/StateFile.h"
#include "sim/TcpServer.h"

namespace {

// This prints the message with the tool's prefix and returns the status for main to return. Setup
// failures use 1 and option errors use 2, as the help text lists.
int Fail(const std::string& message, int status) {
    std::cerr << "korvane-modemsim: " << message << "\n";
    return status;
}

// Only an existing symlink is replaced. A regular file or directory at that path stays, and
// create_symlink then fails, which becomes the returned error.
std::error_code MakeLink(const std::string& link, const std::string& target) {
    std::error_code error;
    if (std::filesystem::is_symlink(link, error))
        std::filesystem::remove(link, error);
    std::filesystem::create_symlink(target, link, error);
    return error;
}

// Whether the event is the step at which the device goes away.
bool IsVanishStep(const SSimEvent& event, const std::string& step) {
    // The step strings are the forms ParseVanishStep accepts: "escape", "reboot", "page:N" and
    // "at:XX".
    if (step == "escape")
        return event.kind == SimEventKind::EscapeAccepted;
    if (step == "reboot")
        return event.kind == SimEventKind::BootCommand && event.text == "C";
    // The page number is compared as text, so it must be written exactly as it appears in the boot
    // command's event text.
    if (step.rfind("page:", 0) == 0)
        return event.kind == SimEventKind::BootCommand && event.text == "P " + step.substr(5);
    if (step.rfind("at:", 0) == 0) {
        // The characters after "at:" are compared case-insensitively with the event text from its
        // third character on, as a prefix. "at:wr" matches "ATWR", and "at:BD" also matches
        // "ATBD3".
        if (event.kind != SimEventKind::AtCommand || event.text.size() < 2 + step.size() - 3)
            return false;
        for (std::size_t i = 3; i < step.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(event.text[2 + i - 3])) !=
                std::toupper(static_cast<unsigned char>(step[i])))
                return false;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    SModemSimOptions options;
    std::string error;
    // argv[0] is skipped, so the options see only the arguments.
    if (!ParseModemSimOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return Fail(error, 2);
    if (options.help) {
        std::cout << ModemSimHelp();
        return 0;
    }

    // The signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // This happens before any thread is started, so the server and watcher threads inherit the
    // mask. SIGINT, SIGTERM and SIGUSR1 then reach only the sigwait loop below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // This refers into options, which lives until main returns, as do the locals that the lambdas
    // below capture by reference.
    const ParamTable& table = options.config.params;
    auto modem = std::make_shared<CSimModem>(options.config);
    if (!options.stateFile.empty()) {
        ParamValues stored;
        std::error_code e = LoadStateFile(options.stateFile, table, stored);
        // A missing state file is not an error: the modem keeps its factory values, and the file
        // is written at the first store.
        if (e && e != std::errc::no_such_file_or_directory)
            return Fail("cannot read state file " + options.stateFile + ": " + e.message(), 1);
        for (const std::string& name : modem->LoadStoredValues(stored))
            std::cerr << "korvane-modemsim: state file value of " << name << " ignored\n";
        modem->Reset();
    }
    for (const std::string& name : options.refused)
        modem->RefuseParameter(name);
    modem->SilenceNextReplies(options.silentReplies);
    if (options.farEnd)
        modem->SetRemoteLink(std::make_shared<CSimRemoteLink>(*options.farEnd));
    modem->FailNextPages(SimPageFault::ProgramFailure, options.pageFailures);
    modem->FailNextPages(SimPageFault::ChecksumError, options.checksumErrors);
    modem->FailNextBlocks(SimBlockFault::Nak, options.blockNaks);

    // This records that at least one store happened. Only then is the state file written again at
    // exit.
    std::atomic<bool> stored{false};
    std::mutex saveMutex;
    if (!options.stateFile.empty()) {
        // The handler may run on a server thread. The mutex keeps its save from overlapping
        // another store or the final save at exit.
        modem->SetStoreHandler([&](const ParamValues& values) {
            std::lock_guard lock(saveMutex);
            stored = true;
            if (std::error_code e = SaveStateFile(options.stateFile, table, values))
                std::cerr << "korvane-modemsim: cannot write state file: " << e.message() << "\n";
        });
    }

    // Both servers are built but only one is started. Stop is later called on both.
    CPtyServer server(modem);
    CTcpServer tcpServer(modem);
    if (options.tcp) {
        if (std::error_code e = tcpServer.Start(options.tcpHost, options.tcpPort))
            return Fail(
                "cannot listen on TCP port " + std::to_string(options.tcpPort) + ": " + e.message(),
                1);
        // std::endl flushes, so a parent process reading stdout gets the port name at once.
        std::cout << tcpServer.PortName() << std::endl;
    } else {
        if (std::error_code e = server.Start())
            return Fail("cannot open a pseudo-terminal: " + e.message(), 1);
        if (!options.link.empty()) {
            if (std::error_code e = MakeLink(options.link, server.SlavePath()))
                return Fail("cannot create link " + options.link + ": " + e.message(), 1);
        }
        std::cout << server.SlavePath() << std::endl;
    }

    // A device that goes away at a given step: the watcher ends the tool as SIGTERM would.
    std::atomic<bool> ending{false};
    std::thread watcher;
    // The watcher is only started when --vanish-at was given, which is why it is checked with
    // joinable before joining.
    if (!options.vanishAt.empty())
        watcher = std::thread([&] {
            const auto matches = [&](const CSimRecord::SView& view) {
                for (const SSimEvent& event : view.events)
                    if (IsVanishStep(event, options.vanishAt))
                        return true;
                return false;
            };
            while (!ending) {
                // Each wait is limited to 100 ms so that the loop sees ending soon after shutdown
                // starts. The predicate scans every event recorded so far.
                if (modem->Record().WaitUntil(matches, std::chrono::milliseconds(100))) {
                    std::cerr << "korvane-modemsim: vanished at " << options.vanishAt << std::endl;
                    ::kill(::getpid(), SIGTERM);
                    return;
                }
            }
        });

    // SIGUSR1 is the modem's reset switch.
    for (int signal = 0; sigwait(&signals, &signal) == 0 && signal == SIGUSR1;) {
        // Only SIGUSR1 continues the loop. SIGINT, SIGTERM or a failing sigwait falls through to
        // shutdown.
        modem->Reset();
        std::cerr << "korvane-modemsim: reset" << std::endl;
    }

    // The servers stop first. ending is set afterwards, and the watcher then leaves within one 100
    // ms wait.
    tcpServer.Stop();
    server.Stop();
    ending = true;
    if (watcher.joinable())
        watcher.join();
    // The link made at startup is removed, as the help text promises.
    if (!options.link.empty())
        ::unlink(options.link.c_str());
    if (stored) {
        std::lock_guard lock(saveMutex);
        // The lock keeps a store handler still running from writing the file at the same time.
        // What is written is the modem's stored values at this moment.
        if (std::error_code e = SaveStateFile(options.stateFile, table, modem->StoredValues()))
            return Fail("cannot write state file: " + e.message(), 1);
    }
    return 0;
}
