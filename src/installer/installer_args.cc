/*
 * Turns the installer's argv elements into InstallerArgs in one left-to-right pass; any unknown
 * element fails the whole line, and /ARGS or /D= ends the scan because each takes every element
 * after it.
 */
#include "installer/installer_args.h"

AppResult<InstallerArgs> parse_installer_args(const std::vector<std::string>& args) {
  InstallerArgs out;
  out.none = args.empty();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "/S") {
      out.silent = true;
    } else if (a == "/NS") {
      out.no_desktop = true;
    } else if (a == "/UPDATE") {
      out.update = true;
    } else if (a == "/R") {
      out.restart = true;
    } else if (a == "/ARGS") {
      out.program_args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.starts_with("/D=")) {
      std::string dir = a.substr(3);
      // With the elements "/D=/opt/my" and "app", the folder becomes "/opt/my app".
      for (std::size_t k = i + 1; k < args.size(); ++k) dir += " " + args[k];
      out.dir = std::move(dir);
      break;
    } else {
      return invalid_error("unbekannter Schalter " + a);
    }
  }
  return out;
}
