#include "tools/send/help_text.h"

namespace tarvexo::sms_send {

const char kFooter[] = R"(Each NUMBER MESSAGE pair is one press of the window's send button, in order,
with one HTTP client for the whole run (connection, cookies and request state
carry over). Texts are UTF-8 and are sent in the configured code page; LF and
CR LF in MESSAGE are line breaks and go out as CR LF. The password is never
taken from the command line: it is the PresetPassword setting, or with
--password-stdin the first line of standard input, or with --password-keyring
the desktop's keyring. From the first NUMBER on every argument is text; put
"--" before a NUMBER that begins with "-".

Keyring: the desktop's keyring (the Secret Service: GNOME Keyring, KeePassXC,
KWallet) holds one password per gateway (scheme, host and port of the URL)
and account, under "Tarvexo SMS". --save-password stores the first line of
standard input for the gateway of --url or GatewayUrl and the account of
--user or PresetAccountName, --forget-password removes it; both exit 0
without sending. No entry for --password-keyring, or no keyring answering
(no desktop session), is an input error: nothing is sent. The password is
never written anywhere else.

Defaults come from the settings file (GatewayUrl, PresetAccountName,
PresetPassword, CodePage, ReadTimeout, MaxReplySize, AcceptedReply,
RefusedReply); the options override them. Only a settings file that does not
exist means the built-in defaults: one that cannot be read, or holds a
malformed value, is an error.

What the gateway said: a 2xx reply whose text (decoded as the result line
shows it) matches --accepted-reply (AcceptedReply; by default a leading code
0, as in "0 发送成功") took the message: sent. One that matches
--refused-reply (RefusedReply; by default any other leading whole number, as
in "102 密码错误" or "-1") refused it: failed, nothing was sent. A 2xx reply
that matches neither is unknown. Both are ICU regular expressions, searched
for anywhere in the reply (anchor them with ^), AcceptedReply first. A 3xx or
4xx status is failed (the gateway would not take the request); a 5xx status,
a 1xx other than 100 or a status line without a code is unknown (the gateway,
or one behind a proxy, may have taken the message).

Limits: --read-timeout bounds each wait of a send on its own: the wait for
the connection, each wait for room to write the request, and each wait for
the next bytes of the reply (0: no limit). It does not bound the whole send:
a gateway that sends a byte now and then is waited for as long as it keeps
sending. --max-reply-size bounds the bytes of one reply, header and body
together (0: no limit); past it the send fails with "Reply too large.".

Every input is checked before anything is sent: the URL must be one this
client can use (plain http; another scheme needs a port), the code page must
keep ASCII as ASCII, the reply expressions must be regular expressions, every
text must be valid UTF-8, and the password line may hold at most 4096 bytes.

Output: for each send that got a reply, its result line on standard output,
and, when the reply refused the message or says neither, a line on standard
error saying so; for each failed send, the error message on standard error;
a refused send (number or message empty after trimming) gets a short note on
standard error.
On a terminal, control characters in these texts (other than TAB, LF and CR)
are shown as \xHH escapes; to a pipe or a file every byte is written as is.
When output cannot be written, no further send is made.

Batch: --batch FILE (instead of pairs) sends each row of FILE as one press of
the send button, with the same rules as a pair. FILE is CSV (RFC 4180), "-"
for standard input, as a spreadsheet saves it: UTF-8, UTF-16 with a
byte-order mark, or GB18030 (--encoding gb18030); rows ending in LF, CR LF or
CR; fields separated by commas, semicolons or TABs, as the header line shows.
The header names the number column (number, mobile, phone, 手机, 手机号,
手机号码, 号码 or 电话; --number-column NAME chooses) and the message column
(message, content, text, 内容, 短信内容 or 短信; --message-column NAME), any
letter case; other columns are read and left alone. --template TEXT (or
--template-file FILE) makes each row's message instead: {column} is that
row's cell, {{ and }} are braces. Numbers lose blanks, dashes, dots and
brackets, and full-width digits become ASCII.
The whole file is checked before the first send: a fault of the file is
reported as "FILE:LINE: reason" with exit status 2, and nothing is sent. A
row that cannot be sent (an empty number or message, a number that is no
phone number, a template's empty cell) is refused at the check, before
anything goes out; a row with the same number and message as an earlier one
is sent and noted, or refused with --skip-duplicates. --dry-run checks the
file and prints "LINE<TAB>NUMBER<TAB>SMS<TAB>MESSAGE" for each row it would
send, and a summary of what the batch would cost in SMS; it sends nothing and
writes no journal (exit 0, or 3 when rows would be refused). For each row
that got a reply, standard output has the row's LINE (the line where it
starts in the file), a TAB and the result line, in the order the rows end;
each failed or refused row, and each reply that refused the message or says
neither, is reported on standard error as "FILE:LINE: " and the error
message or note. At the end one summary line on standard error names the
batch and counts the rows in the file and how each ended: sent, failed (the
gateway refused it), not sent (nothing went out, or the batch stopped before
it), unknown (the send may have reached the gateway), refused, skipped (sent
by an earlier run), and the SMS the rows sent take. While the batch runs, a
terminal on standard error shows a progress line.

--parallel N sends on N clients at once, each with its own connection,
cookies and request state; the next row goes to the next free client, in
file order. With 1 (the default) one client serves the whole batch, as for
pairs. --rate N starts at most N posts a second across all clients.

Journal: every send that is not refused is recorded in the send journal
(setting JournalFile, by default $XDG_DATA_HOME/Tarvexo/sms-journal.sqlite)
before it goes out, and its outcome after; sms-journal lists it. --journal
names another file, --no-journal records nothing. A send that cannot be
recorded is not sent (it counts as not sent, and a batch stops there), nor
is one whose journal file was deleted or replaced since the run opened it.
A batch's rows carry the batch id (--batch-id, or the SHA-256 of the file's
bytes, shown in summaries as its first 8 and last 6 hex digits) and their
LINE. A run claims its batch in the journal before it reads it and holds the
claim until it ends, however it ends: a second run of the same batch, fresh
or --resume, exits 2 naming the process that is sending it. A batch id the
journal already holds is refused, so running a file twice by accident sends
nothing twice; --resume continues the batch: rows sent are skipped; rows
that may have reached the gateway (unknown, or still posting when their run
ended) are skipped and listed, unless --resend-unknown is given; failed and
not sent rows, and rows never tried, are sent, as the file has them now.
--resume needs a batch the journal holds: a file changed in any byte has
another default id, so give the original with --batch-id (a unique
beginning of it will do; "sms-journal --batches" lists them). It must go to
the same gateway URL and account as the batch went, and a row sent (or maybe
sent) must still hold the number and message it went with.

Interruption: the first SIGINT or SIGTERM during a batch starts no new post,
lets the posts in flight end (within ReadTimeout), prints the summary and
exits 130 (SIGINT) or 143 (SIGTERM); a second one abandons the posts in
flight, whose rows the journal then reads as unknown.

Exit status: 0 every send done (for a batch: every row sent, now or before);
1 at least one send failed, was not sent or is unknown, or the journal
failed after rows went out; 3 at least one refused and none of those;
2 usage, input, settings, batch file or journal error, or a batch another run
is sending or a resume cannot go on (nothing was sent); 4 output failed
(standard output or error could not be written); 130 or 143 batch
interrupted.)";

const char kUsage[] =
    "Usage: sms-send [OPTIONS] NUMBER MESSAGE [NUMBER MESSAGE ...]\n"
    // One line, however long: the manual page's synopsis takes no continuation.
    "  or:  sms-send [OPTIONS] --batch FILE [--batch-id ID] [--resume] [--resend-unknown] "
    "[--rate N] [--parallel N] [--template TEXT] [--dry-run]\n"
    "  or:  sms-send [OPTIONS] --save-password | --forget-password\n";

}  // namespace tarvexo::sms_send
