#pragma once
// Installing through the carried installer: it is written into a fresh private folder
// (mkdtemp), started as `<installer> /S [/NS] /D=<folder>` (argv, no shell; the folder last and
// verbatim) and waited for; its exit code becomes one of the German messages below.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/private_folder.h"
#include "setup/setup_info.h"

inline constexpr std::string_view kFullPathMessage =
    "Bitte einen vollständigen Ordnerpfad wählen, z. B. /home/…/Quellarc.";
inline constexpr std::string_view kNotWritableMessage =
    "In diesen Ordner darf das Setup nicht schreiben. Wähle bitte einen Ordner in deinem "
    "Benutzerprofil, z. B. den vorgeschlagenen.";
inline constexpr std::string_view kAbortedMessage =
    "Die Installation wurde abgebrochen. Läuft Quellarc noch? Dann bitte beenden und erneut versuchen.";
inline constexpr std::string_view kIncompleteMessage = "Die Installation wurde nicht vollständig abgeschlossen.";

// The installer's arguments for a folder.
std::vector<std::string> installer_arguments_for(const std::string& target, bool desktop_shortcut);
// The message for an exit code other than 0 (a signal n counts as 128 + n).
std::string installer_exit_message(int code);

// The written installer and the lock on its folder (base/private_folder.h): held while this
// lives, and handed to the installer started from it, so that it lasts until that ends too.
struct UnpackedInstaller {
  std::filesystem::path file;
  FolderLock lock;
};

// Writes the carried installer as "Quellarc-Setup-XXXXXX/Quellarc_<version>_x64-setup" under the
// temporary folder (or below the cache folder when the temporary one cannot run programs). When
// the write fails, the partial file and its folder are removed again.
AppResult<UnpackedInstaller> unpack_installer(std::span<const unsigned char> carried, const SetupEnv& env);
// Deletes the folder unpack_installer made for `installer`; failures are ignored.
void remove_installer_folder(const std::filesystem::path& installer);
// Removes the folders earlier runs left, in both places unpack_installer writes to: those of
// "open_classic", whose wizard outlives this program; only folders of this user that no running
// installer holds (remove_unused_private_folders).
void remove_setup_leftovers(const SetupEnv& env);
// Starts `installer` with `args` and waits for its exit code (128 + n for signal n). Its stdin is
// /dev/null unless it `asks_on_terminal` (the classic installer without a display asks there).
AppResult<int> run_installer(const UnpackedInstaller& installer, const std::vector<std::string>& args,
                             bool asks_on_terminal = false);
// Starts `installer` without arguments (its wizard) in a session of its own, not waited for.
AppResult<void> start_installer_detached(const UnpackedInstaller& installer);
// The whole install: nothing on success, else the message for the page.
AppResult<void> run_install(std::string_view dir, bool desktop_shortcut, std::span<const unsigned char> carried,
                            const SetupEnv& env);
