/*
 * Supplies the text that sms-send --help prints around its options: a one-line description, and a
 * HelpText built from three string literals holding the usage forms, worked examples and notes
 * that end with the exit statuses.
 */
#include "tools/send/help_text.h"

namespace tarvexo::sms_send {

const char kDescription[] = "Send SMS messages through the gateway, as the window's send button does.";

tools::HelpText HelpText() {
  // The three literals fill tools::HelpText in declaration order. Adjacent literals inside each
  // one are joined by the compiler, so a lost comma merges two sections. The listed exit statuses
  // describe the codes the runs return, so a change to one needs the other.
  return {
      // One line per form of the command: the manual page's synopsis.
      "Usage: sms-send [OPTIONS] NUMBER MESSAGE [NUMBER MESSAGE ...]\n"
      "  or:  sms-send [OPTIONS] --batch FILE [--resume] [--dry-run]\n"
      "  or:  sms-send [OPTIONS] --save-password | --forget-password\n",
      "  $ sms-send --password-stdin 13800138000 \"hello\"     # asks for it\n"
      "  $ sms-send --password-file ~/.sms-password --batch list.csv --rate 20\n"
      "  $ sms-send --password-keyring --quiet 13800138000 \"backup done\"\n",
      "Options come before the first NUMBER. Put \"--\" before the first NUMBER when a\n"
      "NUMBER or MESSAGE begins with \"-\". The password is never taken from the\n"
      "command line; without one, only the simulator's built-in address is sent to.\n"
      "\n"
      "Exit status:\n"
      "  0    every send done\n"
      "  1    a send failed, was not sent, or may have reached the gateway\n"
      "  2    usage, input, settings, batch file or journal error: nothing sent\n"
      "  3    a send was refused and none failed\n"
      "  4    output failed: standard output or error could not be written\n"
      "  130  a batch stopped by SIGINT (143: by SIGTERM)\n",
  };
}

}  // namespace tarvexo::sms_send
