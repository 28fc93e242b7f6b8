/*
 * Drives the installer from its command line to its exit code. run_flow parses the switches, reads
 * and verifies the archive carried by the running file, then chooses between uninstalling, the
 * wizard, the terminal prompt and an unattended install. report prints the warnings and any error
 * line to stderr and passes the outcome's code through, so every path ends in one of the
 * installer_args.h codes. installer_main wraps run_flow so that an exception outside
 * install_archive still ends as kInstallNotWritable.
 */
#include "installer/installer_flow.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "installer/installer_args.h"
#include "installer/payload_archive.h"

namespace {

void print_warnings(const InstallOutcome& outcome) {
  for (const auto& warning : outcome.warnings) std::fprintf(stderr, "Quellarc-Setup: Warnung: %s\n", warning.c_str());
}

int report(const InstallOutcome& outcome) {
  print_warnings(outcome);
  if (outcome.code != 0) std::fprintf(stderr, "Quellarc-Setup: %s\n", outcome.message.c_str());
  return outcome.code;
}

// The classic installer without a display: one question on the terminal.
int terminal_install(const std::string& default_dir, const std::function<InstallOutcome(const InstallPlan&)>& install) {
  // Without a terminal on stdin nobody could answer the prompt, so it cancels instead of
  // installing with defaults.
  if (!::isatty(STDIN_FILENO))
    return report({kInstallCancelled, "Keine Anzeige und kein Terminal: bitte mit /S /D=<Ordner> starten.", {}});
  std::printf("Quellarc installieren\nOrdner [%s]: ", default_dir.c_str());
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) return report({kInstallCancelled, "abgebrochen", {}});
  InstallPlan plan;
  plan.dir = line.empty() ? default_dir : line;
  std::printf("Verknüpfung auf dem Desktop anlegen? [J/n]: ");
  std::fflush(stdout);
  if (!std::getline(std::cin, line)) return report({kInstallCancelled, "abgebrochen", {}});
  // Only an explicit no skips the desktop entry; an empty line or any other answer keeps it.
  plan.desktop_entry = !(line == "n" || line == "N" || line == "nein");
  // The lambda passed in does not print warnings itself, because report prints them here.
  const int code = report(install(plan));
  if (code == 0) std::printf("Quellarc ist installiert in %s\n", plan.dir.c_str());
  return code;
}

int run_flow(const std::vector<std::string>& argv, const std::filesystem::path& self, InstallEnv env,
             const InstallerUi& ui) {
  auto args = parse_installer_args(argv);
  if (!args) return report({kInstallCancelled, args.error().text, {}});

  auto payload = read_payload(self);
  // Uninstalling needs both a file with no trailer and the name "uninstall"; a damaged or
  // foreign-format archive under that name is still reported as such and removes nothing.
  if (!payload && payload.error() == PayloadError::Missing && self.filename() == "uninstall")
    return report(uninstall(env));
  if (!payload && payload.error() == PayloadError::OtherFormat)
    return report({kInstallDamaged, "Das Installationsarchiv hat ein Format, das dieses Setup nicht lesen kann.", {}});
  if (!payload) return report({kInstallDamaged, "Das Installationsarchiv ist beschädigt.", {}});
  auto files = unpack_payload(*payload);
  if (!files) return report({kInstallDamaged, "Das Installationsarchiv ist beschädigt: " + files.error().text, {}});

  const std::string default_dir = (env.data_home / "Quellarc").string();
  if (args->none) {
    auto install = [&](const InstallPlan& plan, InstallEnv& e) {
      InstallOutcome outcome = install_archive(*files, plan, e);
      // The wizard shows the outcome; what went wrong beside it goes to the terminal.
      print_warnings(outcome);
      return outcome;
    };
    // A wizard that returns nothing (no display) falls through to the terminal prompt.
    if (ui.wizard)
      if (auto code = ui.wizard(default_dir, install)) return *code;
    return terminal_install(default_dir, [&](const InstallPlan& plan) { return install_archive(*files, plan, env); });
  }

  InstallPlan plan;
  plan.desktop_entry = !args->no_desktop;
  plan.restart = args->restart;
  plan.program_args = args->program_args;
  if (args->dir) {
    plan.dir = *args->dir;
  } else if (args->update) {
    // An update without a recorded folder still brings the program back, in the default one.
    plan.dir = recorded_install_dir(env).value_or(default_dir);
  } else {
    plan.dir = default_dir;
  }
  // An update without /NS takes the desktop entry choice from the record; /NS still turns it off.
  if (args->update && !args->no_desktop) plan.desktop_entry = recorded_desktop_entry(env);
  return report(install_archive(*files, plan, env));
}

}  // namespace

int installer_main(const std::vector<std::string>& argv, const std::filesystem::path& self, InstallEnv env,
                   const InstallerUi& ui) {
  // The install itself ends every way with an outcome; this is for the steps around it.
  try {
    return run_flow(argv, self, std::move(env), ui);
  } catch (const std::exception& e) {
    // Exceptions here come from parsing, reading the file or unpacking, before install_archive has
    // changed anything.
    return report({kInstallNotWritable, std::string("Das Setup ist fehlgeschlagen: ") + e.what(), {}});
  }
}
