"""The page on the bundled sample's inputs: previews, decoded records, the map, the diff, the address
and the keyboard, each with a clean console."""

import glob
import os

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import browser_harness
from browser_harness import program, run

PORTAL, CELL, WORLD, CELL_CHANGED, LARGE = range(5)
LARGE_SIZE = 100_000


class SamplePage(browser_harness.PageTest):
    @classmethod
    def make_inputs(cls, work_dir):
        sample = os.path.join(work_dir, 'sample')
        run(program('QUORVEL_MAKE_SAMPLE_EXE'), sample)
        # The cell file packed again with one height changed: the last byte of a terrain record is
        # its north-east vertex.
        tools = program('QUORVEL_TOOLS_EXE')
        loose = os.path.join(work_dir, 'cell-loose')
        run(tools, 'unpack', os.path.join(sample, 'cell.dat'), loose)
        (terrain,) = glob.glob(os.path.join(loose, 'A9B4FFFF.*'))
        with open(terrain, 'r+b') as f:
            f.seek(-1, os.SEEK_END)
            height = f.read(1)[0]
            f.seek(-1, os.SEEK_END)
            f.write(bytes([(height + 1) % 256]))
        changed = os.path.join(work_dir, 'cell-changed.qva')
        run(tools, 'qva-pack', loose, changed)
        # One entry longer than the hex view's first 64 KiB.
        large = os.path.join(work_dir, 'large')
        os.mkdir(large)
        with open(os.path.join(large, '0F000001.F'), 'wb') as f:
            f.write(bytes(range(256)) * (LARGE_SIZE // 256) + bytes(LARGE_SIZE % 256))
        run(tools, 'qva-pack', large, os.path.join(work_dir, 'large.qva'))
        return [os.path.join(sample, name) for name in ('portal.dat', 'cell.dat', 'world.dat')] + [
            changed, os.path.join(work_dir, 'large.qva')]

    def test_the_first_answers_are_asked_for_once(self):
        # The page holds the inputs and the default view's rows, and asks for any other listing before the
        # scripts arrive; the scripts must use those answers.
        for fragment, asked_for in [('', []), (f'#input={LARGE}&type=F', [f'/api/inputs/{LARGE}/entries?offset=0&limit=100&type=F'])]:
            with self.subTest(fragment):
                self.open(fragment)
                self.wait_for("return document.querySelectorAll('[data-testid=inputs] .tab').length === 5"
                              " && document.querySelectorAll('[data-testid=entry-row]').length > 0")
                asked = self.js("return performance.getEntriesByType('resource').map(r => new URL(r.name))"
                                ".filter(u => u.pathname.startsWith('/api/')).map(u => u.pathname + u.search)")
                self.assertEqual(asked, asked_for)

    def test_counts_read_as_the_locale_writes_them(self):
        self.open()
        values = [0, 7, 999, 1000, 65536, 1234567, 4294967295, -1234, 2 ** 53 - 1, 1.5]
        shown = self.driver.execute_async_script(
            "const [values, done] = arguments;"
            "import('/page/dom.js').then((m) => done(values.map((n) => [m.count(n), n.toLocaleString('en-US')])))", values)
        self.assertEqual([mine for mine, _ in shown], [theirs for _, theirs in shown])
        self.assertEqual(shown[5][0], '1,234,567')

    def test_texture_renders(self):
        self.open(f'#input={PORTAL}&entry=06000001')
        width = self.wait_for("const i = document.querySelector('[data-testid=preview-image]');"
                              "return i && i.complete && i.naturalWidth")
        self.assertEqual(width, 8)

    def test_sound_has_duration(self):
        self.open(f'#input={PORTAL}&entry=0A000001')
        duration = self.wait_for("const a = document.querySelector('[data-testid=preview-audio]');"
                                 "return a && a.readyState >= 1 && a.duration")
        self.assertGreater(duration, 0.1)
        self.assertLess(duration, 10)

    def test_map_opens_the_landblock_under_the_pointer(self):
        self.open(f'#view=map&input={WORLD}')
        self.wait_for("const i = document.querySelector('[data-testid=map]'); return i && i.complete && i.naturalWidth")
        picture = self.driver.find_element(By.CSS_SELECTOR, self.by_testid('map'))
        ActionChains(self.driver).move_to_element(picture).perform()
        caption = self.wait_for("const t = document.querySelector('.map-caption').textContent;"
                                "return t.startsWith('Landblock') && t")
        terrain = caption.split('open ')[1]
        ActionChains(self.driver).click(picture).perform()
        self.wait_for_entry(terrain)
        self.assertIn(f'entry={terrain}', self.driver.current_url)
        # The table lists that landblock's records, and its heights come as a 9 x 9 grid.
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length > 0")
        self.assertTrue(all(i.startswith(terrain[:4]) for i in self.row_ids()))
        cells = self.wait_for("return document.querySelectorAll('[data-testid=decoded] table.heights td').length")
        self.assertEqual(cells, 81)

    def test_hex_view_shows_64_kib_then_more_on_request(self):
        self.open(f'#input={LARGE}&entry=0F000001')
        lines = "const h = document.querySelector('[data-testid=hex]'); return h && h.textContent.split('\\n').filter(Boolean)"
        shown = self.wait_for(lines)
        self.assertEqual(len(shown), 65536 // 16)
        self.assertEqual(shown[1], '00000010  10 11 12 13 14 15 16 17  18 19 1a 1b 1c 1d 1e 1f  ................')
        self.driver.find_element(By.XPATH, "//button[contains(., 'next 64 KiB')]").click()
        shown = self.wait_for(f"const l = (() => {{ {lines} }})(); return l.length > 4096 && l")
        self.assertEqual(len(shown), (LARGE_SIZE + 15) // 16)
        self.assertTrue(shown[-1].startswith(f'{(LARGE_SIZE - 1) // 16 * 16:08x}  '))
        self.assertFalse(self.driver.find_element(By.XPATH, "//button[contains(., 'next 64 KiB')]").is_displayed())

    def test_a_deep_link_survives_reload_back_and_forward(self):
        link = f'#input={PORTAL}&type=E&entry=0E00000E'
        self.open(link)
        self.wait_for_entry('0E00000E')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length === 4")
        self.driver.refresh()
        self.wait_for_entry('0E00000E')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length === 4")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, self.by_testid('filter-type')).get_attribute('value'), 'E')
        self.assertTrue(all(i.startswith('0E') for i in self.row_ids()))
        self.wait_for("return document.querySelector('[data-id=\"0E00000E\"]').classList.contains('selected')")

        self.driver.find_element(By.CSS_SELECTOR, '[data-id="0E100001"]').click()
        self.wait_for_entry('0E100001')
        self.driver.back()
        self.wait_for_entry('0E00000E')
        self.driver.forward()
        self.wait_for_entry('0E100001')
        self.driver.find_element(By.LINK_TEXT, 'Map').click()
        self.wait_for("return document.querySelector('.map-view') && !document.querySelector('.map-view').hidden")
        self.driver.back()
        self.wait_for_entry('0E100001')

    def test_keyboard_moves_opens_and_focuses_the_filter(self):
        self.open(f'#input={PORTAL}')
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length === 10")
        body = self.driver.find_element(By.TAG_NAME, 'body')
        body.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_UP, Keys.ENTER)
        second = self.row_ids()[1]
        self.wait_for_entry(second)
        self.assertIn(f'entry={second}', self.driver.current_url)

        body.send_keys('/')
        self.assertEqual(self.js('return document.activeElement.dataset.testid'), 'filter-type')
        self.driver.switch_to.active_element.send_keys('0A', Keys.ENTER)
        self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length === 1")
        self.assertEqual(self.row_ids(), ['0A000001'])

        jump = self.driver.find_element(By.CSS_SELECTOR, self.by_testid('jump'))
        jump.send_keys('0x0E100001', Keys.ENTER)
        self.wait_for_entry('0E100001')

    def test_records_show_as_filterable_tables(self):
        self.open(f'#input={PORTAL}&entry=0E000003')
        self.wait_for("return document.querySelector('[data-testid=decoded] .grid-table')")
        decoded = self.driver.find_element(By.CSS_SELECTOR, self.by_testid('decoded'))
        self.assertIn('Training Sword', decoded.text)
        names = "return [...document.querySelectorAll('[data-testid=decoded] tbody tr')].map(r => r.textContent)"
        before = len(self.js(names))
        decoded.find_element(By.CSS_SELECTOR, 'input[type=search]').send_keys('Copper')
        after = self.js(names)
        self.assertTrue(0 < len(after) < before)
        self.assertTrue(all('Copper' in row for row in after))

        self.open(f'#input={PORTAL}&entry=0E00000E')
        self.wait_for("return document.querySelector('[data-testid=decoded] .grid-table')")
        self.assertIn('Strength Other I', self.driver.find_element(By.CSS_SELECTOR, self.by_testid('decoded')).text)

    def test_diff_shows_a_changed_record_side_by_side(self):
        self.open(f'#view=diff&old={CELL}&new={CELL_CHANGED}&records=1')
        summary = self.wait_for("const s = document.querySelector('.diff-summary'); return s && s.textContent.includes('unchanged') && s.textContent")
        self.assertEqual(summary, '0 added, 0 removed, 1 changed, 6 unchanged')
        diff = self.driver.find_element(By.CSS_SELECTOR, self.by_testid('diff'))
        diff.find_element(By.CSS_SELECTOR, '.diff-list tbody tr').click()
        self.wait_for("const d = document.querySelector('.diff-detail'); return d && d.textContent.includes('height[8][8]')")
        self.assertIn('id=A9B4FFFF', self.driver.current_url)
        self.driver.refresh()
        self.wait_for("const d = document.querySelector('.diff-detail'); return d && d.textContent.includes('height[8][8]')")

    def test_a_failed_request_shows_its_error(self):
        def jump_to_a_missing_id():
            self.open(f'#input={PORTAL}')
            self.wait_for("return document.querySelectorAll('[data-testid=entry-row]').length === 10")
            self.driver.find_element(By.CSS_SELECTOR, self.by_testid('jump')).send_keys('0x7F000000', Keys.ENTER)

        cases = [
            (jump_to_a_missing_id, 'File ID 7F000000 not found', '404'),
            (lambda: self.open(f'#input={PORTAL}&ids=zz'), 'Invalid ids "zz"', '400'),
        ]
        for act, text, status in cases:
            with self.subTest(text):
                act()
                shown = self.wait_for("const e = document.querySelector('.error'); return e && e.textContent")
                # The browser reports the refused request itself; nothing else may be logged.
                errors = self.console_errors()
                self.assertIn(text, shown)
                self.assertEqual(len(errors), 1)
                self.assertIn(status, errors[0])
