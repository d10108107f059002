"""Runs the program's server on inputs a test makes and drives its page in headless Chromium."""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
WAIT_SECONDS = 20
CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  '--window-size=1400,900', '--autoplay-policy=no-user-gesture-required']


def program(name):
    """The path of a built program, from the environment CTest sets."""
    return os.environ[name]


def _die_with_parent():
    # A server or driver outliving a killed test would hold its port and memory: the kernel sends
    # SIGTERM to the child when the test process ends, however it ends.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def run(*args):
    """Runs a program to completion; fails the test with its standard error if it fails."""
    done = subprocess.run(args, capture_output=True, timeout=120, check=False)
    if done.returncode != 0:
        raise AssertionError(f'{args} failed: {done.stderr.decode(errors="replace")}')
    return done.stdout


class Server:
    """`quorvel-tools serve --port 0 INPUTS...`, stopped by `stop`."""

    def __init__(self, inputs):
        self.process = subprocess.Popen([program('QUORVEL_TOOLS_EXE'), 'serve', '--port', '0', *inputs],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=_die_with_parent)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_SECONDS)
        line = self.process.stdout.readline().decode() if ready else ''
        started = re.fullmatch(r'Serving \d+ inputs? at (http://\S+)\n', line)
        if not started:
            self.stop()
            raise AssertionError(f'the server did not start: {line!r}')
        self.url = started[1]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def _out_of_time(signum, frame):
    raise TimeoutError('the browser test ran out of time')


def start_browser(profile_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in CHROMIUM_FLAGS + [f'--user-data-dir={profile_dir}']:
        options.add_argument(flag)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    service = Service(CHROMEDRIVER, popen_kw={'preexec_fn': _die_with_parent})
    return webdriver.Chrome(service=service, options=options)


class PageTest(unittest.TestCase):
    """A test class with one server over `make_inputs(work_dir)`'s inputs and one browser.

    Every test must leave the browser's console free of errors: tearDown checks it.
    """

    time_limit = 120

    @classmethod
    def make_inputs(cls, work_dir):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        # Everything below is bounded by its own wait; the alarm bounds the whole class besides.
        signal.signal(signal.SIGALRM, _out_of_time)
        signal.alarm(cls.time_limit)
        cls.addClassCleanup(signal.alarm, 0)
        cls.work_dir = tempfile.mkdtemp(prefix='quorvel-browser-')
        cls.addClassCleanup(shutil.rmtree, cls.work_dir, ignore_errors=True)
        inputs = cls.make_inputs(cls.work_dir)
        cls.server = Server(inputs)
        cls.addClassCleanup(cls.server.stop)
        cls.driver = start_browser(os.path.join(cls.work_dir, 'profile'))
        cls.addClassCleanup(cls.driver.quit)

    def tearDown(self):
        self.assertEqual(self.console_errors(), [])

    def console_errors(self):
        """The errors logged since the last call."""
        return [entry['message'] for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']

    def open(self, fragment='', scripts=True):
        """Loads the page at `#fragment` afresh; with `scripts`, waits until its scripts have started."""
        self.driver.get('about:blank')
        self.driver.get(f'{self.server.url}{fragment}')
        # The scripts start once the page's own rows are painted, maybe after the load event: until
        # then the view the page holds stands in for theirs.
        if scripts:
            self.wait_for("return document.querySelector('main > .entries-view:not(.first-view)')", message='the scripts started')

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, *args, message=''):
        """Waits until `script` returns a true value, and returns it."""
        return WebDriverWait(self.driver, WAIT_SECONDS, poll_frequency=0.05).until(
            lambda d: d.execute_script(script, *args), message or script)

    def by_testid(self, name):
        return f'[data-testid="{name}"]'

    def row_ids(self):
        return self.js("return [...document.querySelectorAll('[data-testid=entry-row]')].map(r => r.dataset.id)")

    def wait_for_entry(self, hex_id):
        """Waits until the entry panel shows `hex_id`."""
        self.wait_for("const i = document.querySelector('[data-testid=entry-info]'); return i && i.textContent.includes(arguments[0])",
                      hex_id, message=f'entry {hex_id} shown')
