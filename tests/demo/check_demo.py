#!/usr/bin/env python3
"""Runs the demo in one mode and checks its transcript, its console reports, its log file and, with
--gui, its pictures.

usage: check_demo.py BUILD_DIR RUN_DEMO_SCRIPT [--tcp | --ble] [--gui] [--lang ru]
"""
import os
import re
import subprocess
import sys

BLOCK_HEAD = "< C++ EXCEPTION LOG >"


def fail(message, transcript, errors=""):
    print(transcript)
    print("--- standard error ---")
    print(errors)
    print("FAILED: " + message)
    sys.exit(1)


def report_blocks(errors):
    """The console reports of the standard error stream, each as its list of lines."""
    blocks = []
    for line in errors.split("\n"):
        if line == BLOCK_HEAD:
            blocks.append([line])
        elif blocks and line and not line.startswith(BLOCK_HEAD):
            blocks[-1].append(line)
    return blocks


def check_block(block, out, errors):
    """A report: head, message, then label/value lines padded to the widest label plus one."""
    labels = ["Error code:", "Source:", "Function:", "File name:", "Line:", "File name 2:", "Line 2:"]
    if len(block) != 9:
        fail("a console report has %d lines, not 9 (a second location is given)" % len(block), out, errors)
    width = max(len(label) for label in labels) + 1
    fields = {}
    for label, line in zip(labels, block[2:]):
        if not line.startswith(label) or len(line) <= width or line[len(label):width].strip():
            fail("report line %r is not %r padded to %d" % (line, label, width), out, errors)
        fields[label] = line[width:]
    return block[1], fields


def check_log(build, out, errors, link):
    m = re.search(r"(?:Log file|Файл журнала): (C:\\users\\[^\\]+\\Documents\\_Debug\\(\S+\.log))\n", out)
    if not m:
        fail("no log file named", out, errors)
    user = m.group(1).split("\\")[2]
    path = os.path.join(build, "wine", "prefix", "drive_c", "users", user, "Documents", "_Debug", m.group(2))
    with open(path, "rb") as f:
        log = f.read()
    if log.startswith(b"\xef\xbb\xbf"):
        fail("the log file starts with a byte-order mark", out, errors)
    text = log.decode("utf-8")
    if "\n" in text.replace("\r\n", ""):
        fail("a line of the log does not end with CR LF", out, errors)
    # The transferred bytes, read back from the hex columns of the data blocks.
    dumps = re.findall(r"(SYNC|ASYNC) (WRITE|READ) request completed: (\d+) \(0x[0-9A-F]+\) bytes, [^\r]+\r\n"
                       r"((?: [0-9A-F]{2}[^\r]*\r\n)*)", text)

    def joined(kind):
        return b"".join(bytes.fromhex(" ".join(line[:96] for line in d[3].split("\r\n")))
                        for d in dumps if d[1] == kind)

    sent, received = joined("WRITE"), joined("READ")
    if link == "ble":
        if b"Zendal" not in received:
            fail("the manufacturer read is not logged", out, errors)
    else:
        for command in [b"*IDN?\r\n", b"CONF:RATE 10\r\n", b"MEAS?\r\n", b"FETCH?\r\n", b"CONF:RATE 500\r\n"]:
            if command not in sent:
                fail("%r missing from the logged writes" % command, out, errors)
        for reply in [b"ZENDAL,SIM-1,0001,1.0\r\n", b"OK\r\n", b"{2,,wrong command}\r\n"]:
            if reply not in received:
                fail("%r missing from the logged reads" % reply, out, errors)
        if link == "tcp" and "shutdown(int how=1) succeeded." not in text:
            fail("the socket's shutdown is not logged", out, errors)
    return len(dumps)


def main():
    build, script = sys.argv[1], sys.argv[2]
    mode = sys.argv[3:]
    link = "tcp" if "--tcp" in mode else "ble" if "--ble" in mode else "serial"
    gui = "--gui" in mode
    russian = "ru" in mode
    run = subprocess.run([script, build] + mode, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=150)
    out = run.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    errors = run.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    if run.returncode != 0:
        fail("the demo ended with %d" % run.returncode, out, errors)

    # Settings from the INI file beside the demo, sessions counted in the registry.
    if not re.search(r"ostrand-demo\.ini\b", out) or not re.search(r"HKEY_CURRENT_USER\\SOFTWARE\\\S+\\ostrand-demo, ", out):
        fail("the settings file or the registry key is not shown", out, errors)
    if russian and ("Демонстрация" not in out or "Язык: русский" not in out):
        fail("the transcript is not in Russian", out, errors)
    if not russian and "Language: English" not in out:
        fail("the transcript is not in English", out, errors)

    blocks = report_blocks(errors)
    if link == "ble":
        for needed in ["service 180D", "characteristic 2A37", "Zendal"]:
            if needed not in out:
                fail("%r missing from the Bluetooth LE session" % needed, out, errors)
        beats = re.findall(r"\b(\d+) (?:beats per minute|уд/мин)\n", out)
        if len(beats) < 3 or not all(40 <= int(b) <= 200 for b in beats):
            fail("fewer than three heart-rate notifications", out, errors)
        expected = [("GetCharacteristicValue", "BluetoothSmart")]
    else:
        if not re.search(r"> \*IDN\?\n< ZENDAL,SIM-1,0001,1\.0\n", out):
            fail("no identification reply", out, errors)
        if len(re.findall(r"< [+-]\d+\.\d{4} V\n", out)) != 3:
            fail("not three readings", out, errors)
        if not re.search(r"2,000 (readings|отсчётов)", out):
            fail("the slow acquisition did not complete", out, errors)
        refused = ("WSAConnect", "Socket") if link == "tcp" else ("SetCommState", "CommPort")
        expected = [("Query", "demo"), ("Query", "demo"), (refused[0], refused[1])]

    if gui:
        # The errors went to dialogs; the pictures of what was shown are in the build tree.
        if blocks:
            fail("a console report in a --gui run", out, errors)
        shots = re.findall(r"screenshot: Z:(\S+\.png)\n", out)
        if len(shots) < 4 or not any(s.endswith("details.png") for s in shots):
            fail("the dialogs' pictures are not all announced", out, errors)
        for shot in shots:
            with open(shot.replace("\\", "/"), "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    fail("%s is not a PNG picture" % shot, out, errors)
    else:
        if len(blocks) != len(expected):
            fail("%d console reports, expected %d" % (len(blocks), len(expected)), out, errors)
        for block, (function, file_name) in zip(blocks, expected):
            message, fields = check_block(block, out, errors)
            if not message or fields["Function:"].split("::")[-1] != function or fields["File name:"] != file_name:
                fail("report %r does not name %s in %s" % (block, function, file_name), out, errors)
        if link != "ble":
            if blocks[0][1] != "Wrong command" or fields["Source:"] != "Win32":
                fail("the instrument's or the Win32 error is not readable", out, errors)

    count = check_log(build, out, errors, link)
    print("demo %s checks out: %d console reports, %d logged data blocks" % (" ".join(mode) or "serial",
                                                                           len(blocks), count))


if __name__ == "__main__":
    main()
