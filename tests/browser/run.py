"""Runs one browser test module: python3 run.py MODULE. Exits with 77 (skipped) and says why when
Chromium, its driver or Selenium is missing."""

import os
import sys
import unittest

SKIPPED = 77


def missing():
    for path in ('/usr/bin/chromium', '/usr/bin/chromedriver'):
        if not os.access(path, os.X_OK):
            return f'{path} is not installed'
    try:
        import selenium  # noqa: F401
    except ImportError:
        return 'Selenium for Python (python3-selenium) is not installed'
    return None


def main():
    reason = missing()
    if reason:
        print(f'Skipping the browser tests: {reason} (scripts/setup installs it).')
        return SKIPPED
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
