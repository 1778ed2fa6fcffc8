#!/usr/bin/env python3
"""qvsim over pseudo-terminals, driven by a plain termios serial client.

Usage: qvsim_pty_test.py PATH_TO_QVSIM. Prints 'N passed, N failed' and exits non-zero on a
failure. Starts one qvsim with a QV-3310 and a QV-3360, talks to both through their links, and
stops it with SIGTERM; its temporary folder and process never outlive the run.
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

QVSIM = None
SPEEDS = {9600: termios.B9600, 115200: termios.B115200}


def tekhex(record_type, address, data):
    """One Extended Tektronix hex record with an 8-digit address."""
    def value(c):
        if c.isdigit():
            return ord(c) - 48
        if 'A' <= c <= 'Z':
            return ord(c) - 55
        raise ValueError(c)
    body = "%X8%08X" % (record_type, address) + data.hex().upper()
    head = "%02X" % (len(body) + 4)
    checksum = sum(value(c) for c in head + body) & 0xFF
    return "%" + head + body[0] + "%02X" % checksum + body[1:]


class Port:
    """A serial port the way a host opens one: raw, 8N1, at a chosen speed."""

    def __init__(self, path, baud=9600):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.buffer = b""
        self.speed(baud)

    def speed(self, baud):
        attrs = termios.tcgetattr(self.fd)
        attrs[0] = 0                                          # iflag: raw
        attrs[1] = 0                                          # oflag: raw
        attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
        attrs[3] = 0                                          # lflag: no echo, no canonical
        attrs[4] = attrs[5] = SPEEDS[baud]
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)
        termios.tcflush(self.fd, termios.TCIOFLUSH)
        self.buffer = b""

    def close(self):
        os.close(self.fd)

    def read_for(self, seconds, until=None):
        deadline = time.monotonic() + seconds
        while until is None or until not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            if select.select([self.fd], [], [], left)[0]:
                try:
                    self.buffer += os.read(self.fd, 4096)
                except BlockingIOError:
                    pass
        return self.buffer

    def send(self, command):
        os.write(self.fd, command.encode("latin-1") + b"\r")

    def ask(self, command, seconds=2.0):
        self.send(command)
        self.read_for(seconds, b"\r")
        if b"\r" not in self.buffer:
            return None
        line, _, self.buffer = self.buffer.partition(b"\r")
        return line.decode("latin-1")

    def wait_for(self, text, seconds):
        data = self.read_for(seconds, text.encode())
        found = text.encode() in data
        if found:
            self.buffer = data.split(text.encode(), 1)[1]
        return found


class QvsimOverPty(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.link1 = os.path.join(cls.temp.name, "qv-com1")
        cls.link2 = os.path.join(cls.temp.name, "qv-com2")
        cls.dump = os.path.join(cls.temp.name, "unit1.flash")
        cls.log = os.path.join(cls.temp.name, "unit1.log")
        flash = os.path.join(cls.temp.name, "start.flash")
        with open(flash, "w") as f:
            f.write("file 0x20000 0\nitem 1 4 10A3F0000000BEEF\nitem 10 1 77\n")
        config = os.path.join(cls.temp.name, "units.conf")
        with open(config, "w") as f:
            f.write("# second unit\n[instrument]\nmodel = QV-3360\nlink = %s\n"
                    "serial = none\n" % cls.link2)
        cls.proc = subprocess.Popen(
            [QVSIM, "--exit-with-parent", "--model", "QV-3310", "--link", cls.link1, "--flash", flash,
             "--unit-id", "10A3F0000000BEEF", "--boot-delay", "600", "--autostart-window",
             "800", "--dump", cls.dump, "--log", cls.log,
             "--config", config],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = []
        while True:
            line = cls.proc.stdout.readline()
            if not line or line.strip() == "ready":
                break
            lines.append(line)
        if not line:
            cls.proc.kill()
            cls.proc.wait()
            cls.temp.cleanup()
            raise RuntimeError("qvsim did not start: " + cls.proc.stderr.read())
        cls.banner_lines = lines

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            cls.proc.kill()
            cls.proc.wait()
        cls.proc.stdout.close()
        cls.proc.stderr.close()
        cls.temp.cleanup()

    def test_1_session_speed_flash_and_boot_file(self):
        self.assertTrue(self.banner_lines[0].startswith("QV-3310 10A3F0000000BEEF on /dev/pts/"))
        self.assertTrue(self.banner_lines[1].startswith("QV-3360 10A3F00000000002 on /dev/pts/"))
        port = Port(self.link1, 9600)
        try:
            self.assertEqual(port.ask("?HS2"), "QV-3310 Software Version [1.02] (1)")
            self.assertEqual(port.ask("?HS1"), '"10A3F0000000BEEF"')
            port.send(">HN27=4")
            time.sleep(0.1)
            port.speed(115200)
            self.assertEqual(port.ask("?HS4"), "FFS Version [2.0]")

            # Host at the wrong speed: not heard, and what comes back is garbage.
            port.speed(9600)
            self.assertIsNone(port.ask("?HS2", 0.5))
            port.speed(115200)
            port.send(">HN27=0")
            time.sleep(0.1)
            port.speed(9600)
            port.send(">HN11=1")
            time.sleep(0.1)  # the pty reports the speed when qvsim reads, not when sent
            port.speed(115200)
            garbage = port.read_for(1.2)
            self.assertTrue(garbage)
            self.assertNotIn(b"ABL1", garbage)
            self.assertNotIn(b"\r", garbage)

            # The bootloader starts its application by itself, at 9600.
            port.speed(9600)
            deadline = time.monotonic() + 10
            answer = None
            while not (answer or "").startswith("QV-") and time.monotonic() < deadline:
                answer = port.ask("?HS2", 0.3)
            self.assertEqual(answer, "QV-3310 Software Version [1.02] (1)")

            image = bytes(range(40))
            self.assertEqual(port.ask("FL7"), "OK")
            self.assertEqual(port.ask('FW16|"%s"' % image.hex().upper()), "OK")
            self.assertEqual(port.ask("FERASE7"), "OK")
            self.assertEqual(port.ask("FS7"), "OK")
            self.assertEqual(port.ask("FL7"), "OK")
            answer = port.ask("FR16|40")
            self.assertEqual(len(answer), 82)
            self.assertEqual(bytes.fromhex(answer[1:81]), image)

            port.send(">HN11=1")
            self.assertTrue(port.wait_for("ABL1\r", 3.0))
            self.assertEqual(port.ask("CGMD"), "3310")
            self.assertEqual(port.ask("CLDP"), "OK")
            for record in (tekhex(6, 0x1000, b"\x01\x02\x03\x04"), tekhex(8, 0x1000, b"")):
                self.assertEqual(port.ask(record), "OK", record)
            self.assertEqual(port.ask("CRPG"), "GO")
        finally:
            port.close()

    def test_2_second_instrument(self):
        port = Port(self.link2, 9600)
        try:
            self.assertEqual(port.ask("?HS2"), "QV-3360 Software Version [1.02] (1)")
            self.assertEqual(port.ask("?HS1"), '"10A3F00000000002"')
            self.assertEqual(port.ask(">HN21=0"), "OK")
            self.assertEqual(port.ask(">HN22=2"), "OK")
            self.assertEqual(port.ask("?HN23"), "0")  # configured without a serial number
            # SIGUSR1 switches the units off and on: the QV-3360 stays in its bootloader.
            self.proc.send_signal(signal.SIGUSR1)
            self.assertTrue(port.wait_for("ABL1\r", 5.0))
            time.sleep(2.0)
            self.assertEqual(port.ask("CGMD"), "3360")
        finally:
            port.close()

    def test_3_sigterm_stops_cleanly_and_dumps(self):
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(timeout=10), 0)
        self.assertFalse(os.path.lexists(self.link1))
        self.assertFalse(os.path.lexists(self.link2))
        with open(self.dump) as f:
            dump = f.read()
        self.assertIn("file 0x20000 0\nitem 1 4 10A3F0000000BEEF\nitem 10 1 77\n", dump)
        with open(self.log) as f:
            log = f.read()
        self.assertIn("> CRPG\n", log)
        self.assertIn("* starting loaded boot application\n", log)


class QvsimWireTiming(unittest.TestCase):
    def test_host_bytes_take_their_time_to_the_unit(self):
        with tempfile.TemporaryDirectory() as folder:
            link = os.path.join(folder, "com1")
            proc = subprocess.Popen([QVSIM, "--exit-with-parent", "--wire-timing", "--model", "QV-3310",
                                     "--link", link],
                                    stdout=subprocess.PIPE, text=True)
            try:
                while proc.stdout.readline().strip() not in ("ready", ""):
                    pass
                port = Port(link, 9600)
                try:
                    # 96 bytes to the unit take 100 ms at 9600, its "ERR" 4 ms back.
                    start = time.monotonic()
                    self.assertEqual(port.ask("Z" * 95), "ERR")
                    self.assertGreaterEqual(time.monotonic() - start, 0.100 + 0.004)
                finally:
                    port.close()
            finally:
                proc.kill()
                proc.wait()
                proc.stdout.close()


class QvsimExitWithParent(unittest.TestCase):
    def test_stops_cleanly_when_its_parent_ends(self):
        with tempfile.TemporaryDirectory() as folder:
            link = os.path.join(folder, "com1")
            # The shell starts qvsim, waits until its link is there, and ends.
            subprocess.run(
                ["sh", "-c", '"$0" --exit-with-parent --model QV-3310 --link "$1" >/dev/null 2>&1 &'
                 ' for i in $(seq 100); do [ -e "$1" ] && exit 0; sleep 0.05; done; exit 1',
                 QVSIM, link], check=True, timeout=10)
            deadline = time.monotonic() + 5
            while os.path.lexists(link) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(os.path.lexists(link), "qvsim kept running after its parent ended")


class QvsimArguments(unittest.TestCase):
    def run_qvsim(self, *args):
        return subprocess.run([QVSIM, *args], capture_output=True, text=True, timeout=10)

    def test_usage_errors_exit_2_with_a_reason(self):
        cases = [
            ((), "no instrument given"),
            (("--unit-id", "10A3F00000000001"), "--unit-id needs a --model before it"),
            (("--model", "QV-9999"), "invalid value 'QV-9999' for model"),
            (("--model", "QV-3310", "--colour", "red"), "unknown setting 'colour'"),
            (("--model", "QV-3310", "--link", "/tmp/x", "--model", "QV-4480", "--link",
              "/tmp/x"), "link /tmp/x given to two instruments"),
            (("--model", "QV-3310", "--drop"), "--drop needs a value"),
        ]
        for args, message in cases:
            result = self.run_qvsim(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(message, result.stderr, args)

    def test_help_lists_the_settings(self):
        result = self.run_qvsim("--help")
        self.assertEqual(result.returncode, 0)
        for word in ("--model", "refuse-save", "power-on-after", "SIGUSR1"):
            self.assertIn(word, result.stdout)

    def test_refuses_to_replace_a_plain_file_with_its_link(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "com1")
            with open(path, "w") as f:
                f.write("keep")
            result = self.run_qvsim("--model", "QV-3310", "--link", path)
            self.assertEqual(result.returncode, 1)
            self.assertIn("will not replace", result.stderr)
            with open(path) as f:
                self.assertEqual(f.read(), "keep")


def main():
    global QVSIM
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    QVSIM = sys.argv[1]
    loader = unittest.TestLoader()
    suite = unittest.TestSuite([loader.loadTestsFromTestCase(QvsimOverPty),
                                loader.loadTestsFromTestCase(QvsimWireTiming),
                                loader.loadTestsFromTestCase(QvsimExitWithParent),
                                loader.loadTestsFromTestCase(QvsimArguments)])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed, failed))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
