#!/usr/bin/env python3
"""Writes the key map's generated tables:

  app/connection/CYKeymapLayouts.cpp  the keyboard layouts (record arrays)
  app/connection/CYKeymapKeysyms.cpp  the character-to-keysym pairs

Sources, both Debian packages:
  xkb-data      /usr/share/X11/xkb/symbols: the keyboards, one xkb symbols
                variant per layout (LAYOUTS below names each one)
  x11proto-dev  /usr/include/X11/keysymdef.h: keysym names, values and the
                Unicode character each stands for

The package versions read go into the generated files' headers, so a change of
the data shows in review. The Windows tables that only hold what differs from a
US keyboard, and "en_GB", are not derived from xkb: they are written out below.

Usage: tools/keymap_layouts.py [output folder, default app/connection]
"""
import os
import re
import subprocess
import sys
import unicodedata

XKB = '/usr/share/X11/xkb/symbols'
KEYSYMDEF = '/usr/include/X11/keysymdef.h'

SHIFT_L, SHIFT_R, CONTROL_L, CONTROL_R = 0xFFE1, 0xFFE2, 0xFFE3, 0xFFE4
META_L, ALT_L, ALT_R = 0xFFE7, 0xFFE9, 0xFFEA
ALTGR = [CONTROL_R, ALT_R]

# --- keysymdef.h ----------------------------------------------------------

DEFINE = re.compile(r'#define XK_(\w+)\s+0x([0-9a-fA-F]+)\s*(/\*(.*)\*/)?')


def read_keysyms():
    """name -> value, value -> Unicode code point (first definition wins)."""
    values, unicode = {}, {}
    for line in open(KEYSYMDEF):
        m = DEFINE.match(line)
        if not m:
            continue
        name, value, comment = m.group(1), int(m.group(2), 16), (m.group(4) or '')
        values.setdefault(name, value)
        u = re.match(r'\s*\(?U\+([0-9A-Fa-f]{4,6})', comment)
        if u:
            unicode.setdefault(value, int(u.group(1), 16))
    return values, unicode


KEYSYM_VALUES, KEYSYM_UNICODE = read_keysyms()


def keysym_value(name):
    if name in KEYSYM_VALUES:
        return KEYSYM_VALUES[name]
    m = re.fullmatch(r'U([0-9A-Fa-f]{4,6})', name)
    if m:
        code = int(m.group(1), 16)
        # Latin-1 characters are their own keysyms.
        return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x1000000 + code
    m = re.fullmatch(r'0x([0-9A-Fa-f]+)', name)
    if m:
        return int(m.group(1), 16)
    return None


def keysym_character(value):
    if 0x20 <= value <= 0x7E or 0xA0 <= value <= 0xFF:
        return chr(value)
    if 0x1000000 <= value <= 0x110FFFF:
        return chr(value - 0x1000000)
    if value in KEYSYM_UNICODE and KEYSYM_UNICODE[value] >= 0x20:
        return chr(KEYSYM_UNICODE[value])
    return None


# Dead keys and the combining mark each adds to the next letter.
DEAD_MARKS = {
    'dead_grave': '\u0300', 'dead_acute': '\u0301', 'dead_circumflex': '\u0302', 'dead_tilde': '\u0303',
    'dead_macron': '\u0304', 'dead_breve': '\u0306', 'dead_abovedot': '\u0307', 'dead_diaeresis': '\u0308',
    'dead_abovering': '\u030A', 'dead_doubleacute': '\u030B', 'dead_caron': '\u030C', 'dead_cedilla': '\u0327',
    'dead_ogonek': '\u0328',
}

# The dead keys reach the letters of Latin-1; these marks, found on Central
# European keyboards, the letters of Latin Extended-A as well.
CENTRAL_EUROPEAN_MARKS = {'\u030A', '\u030B', '\u030C', '\u0328'}

# --- xkb symbols ----------------------------------------------------------

KEY = re.compile(r'key\s*<(\w+)>\s*\{(.*?)\}\s*;', re.S)
INCLUDE = re.compile(r'include\s+"([^"]+)"')
BLOCK = re.compile(r'xkb_symbols\s+"([^"]+)"\s*\{(.*?)\n\};', re.S)


def symbols_block(file, variant):
    text = open(os.path.join(XKB, file), errors='replace').read()
    text = re.sub(r'//[^\n]*', '', text)
    blocks = BLOCK.findall(text)
    if variant is None:
        default = re.search(r'default\s+[^"]*xkb_symbols\s+"([^"]+)"', text)
        variant = default.group(1) if default else blocks[0][0]
    for name, body in blocks:
        if name == variant:
            return body
    raise SystemExit(f'no variant {variant} in {file}')


def first_group(body):
    """The level names of a key's first group."""
    m = re.search(r'symbols\s*\[\s*Group1\s*\]\s*=\s*\[([^\]]*)\]', body)
    if not m:
        m = re.search(r'\[([^\]]*)\]', body)
    if not m:
        return []
    return [word.strip() for word in m.group(1).split(',')]


def load_layout(symbols, keys=None):
    """Keys of an xkb symbols name such as "us(mac)": position -> list of
    keysym names by level. Includes are applied first, in order; a later key
    replaces the levels it names."""
    keys = {} if keys is None else keys
    m = re.fullmatch(r'(\w+)(?:\(([^)]+)\))?', symbols)
    body = symbols_block(m.group(1), m.group(2))
    pos = 0
    events = sorted([(mm.start(), 'include', mm) for mm in INCLUDE.finditer(body)] +
                    [(mm.start(), 'key', mm) for mm in KEY.finditer(body)], key=lambda e: e[0])
    for _, kind, mm in events:
        if kind == 'include':
            for part in re.split(r'[+|]', mm.group(1)):
                part = part.strip()
                base = re.fullmatch(r'(\w+)', part.split('(')[0])
                if base and os.path.exists(os.path.join(XKB, base.group(1))) and not part.startswith(('level', 'keypad', 'kpdl', 'group', 'srvr_ctrl')):
                    load_layout(part, keys)
        else:
            levels = first_group(mm.group(2))
            if not levels:
                continue
            old = keys.get(mm.group(1), [])
            merged = list(old) + ['NoSymbol'] * (len(levels) - len(old))
            for i, name in enumerate(levels):
                if name and name != 'NoSymbol':
                    merged[i] = name
            keys[mm.group(1)] = merged
    return keys


# The keys a layout's characters are placed on, in the order they are read.
POSITIONS = (['TLDE'] + [f'AE{i:02d}' for i in range(1, 13)] + [f'AD{i:02d}' for i in range(1, 13)] + ['BKSL'] +
             [f'AC{i:02d}' for i in range(1, 12)] + [f'AB{i:02d}' for i in range(1, 11)])

US = load_layout('us(basic)')


def us_keysym(position):
    return keysym_value(US[position][0])


# --- building entries -----------------------------------------------------

def position_layout(symbols, own_shifted=False, overrides=None):
    """A layout given by the keys at the positions of a US keyboard: Shift_L or
    Option (Meta_L) with the US key, dead-key characters as the accent key
    followed by the letter."""
    keys = load_layout(symbols)
    table = {}
    dead = []
    for level in range(4):
        for position in POSITIONS:
            names = keys.get(position, [])
            if level >= len(names) or position not in US:
                continue
            name = names[level]
            base = us_keysym(position)
            combination = {0: [], 1: [SHIFT_L], 2: [META_L], 3: [SHIFT_L, META_L]}[level] + [base]
            if name in DEAD_MARKS:
                dead.append((DEAD_MARKS[name], combination))
                continue
            value = keysym_value(name)
            if value is None:
                continue
            character = keysym_character(value)
            if not character or unicodedata.category(character)[0] == 'C':
                continue
            if level == 1 and own_shifted:
                combination = [SHIFT_L, value]
            name_text = ligature_name(character)
            table.setdefault(name_text, combination)
    # Letters reached through a dead key, where no key types them directly.
    letters = {}
    for character, combination in list(table.items()):
        if len(combination) == 1 and len(character) == 1 and character.isalpha() and character.islower():
            letters[character] = combination[0]
    for mark, accent in dead:
        for letter, keysym in letters.items():
            for text, letter_keysym in ((letter, keysym), (letter.upper(), upper_keysym(keysym))):
                composed = unicodedata.normalize('NFC', text + mark)
                if len(composed) != 1 or composed in table or letter_keysym is None:
                    continue
                if ord(composed) <= 0xFF or (mark in CENTRAL_EUROPEAN_MARKS and ord(composed) <= 0x17F):
                    table[composed] = ('list', [accent, [letter_keysym]])
    for name, entry in (overrides or {}).items():
        table[name] = entry
    return table


def upper_keysym(keysym):
    if 0x61 <= keysym <= 0x7A:
        return keysym - 0x20
    character = keysym_character(keysym)
    if character and character.upper() != character and len(character.upper()) == 1:
        upper = character.upper()
        for value, code in KEYSYM_UNICODE.items():
            if code == ord(upper) and value < 0x10000:
                return value
        return ord(upper) if ord(upper) <= 0xFF else 0x1000000 + ord(upper)
    return None


def ligature_name(character):
    """Presentation forms (a lam-alef ligature, a pointed Hebrew letter) are
    named by the two characters they stand for."""
    code = ord(character)
    if 0xFB1D <= code <= 0xFB4F or 0xFEF5 <= code <= 0xFEFC:
        decomposed = unicodedata.normalize('NFKC' if code >= 0xFE70 else 'NFD', character)
        if len(decomposed) == 2:
            return decomposed
    return character


def windows_layout(symbols):
    """A whole Windows keyboard: each character's own keysym with the
    modifiers the keyboard needs (Shift_L, AltGr sent as Control_R + Alt_R)."""
    keys = load_layout(symbols)
    table = {}
    for level in range(4):
        for position in POSITIONS + ['LSGT']:
            names = keys.get(position, [])
            if level >= len(names):
                continue
            value = keysym_value(names[level])
            if value is None or names[level] in DEAD_MARKS or names[level].startswith('dead_'):
                continue
            character = keysym_character(value)
            if not character or unicodedata.category(character)[0] == 'C':
                continue
            modifiers = {0: [], 1: [SHIFT_L], 2: ALTGR, 3: ALTGR + [SHIFT_L]}[level]
            table.setdefault(character, modifiers + [value])
    return table


def listed(groups):
    """A Windows table written as (modifiers, characters) groups."""
    table = {}
    for modifiers, characters in groups:
        for character in characters:
            table[character] = modifiers + [ord(character)]
    return table


# The Windows keyboards that only hold the characters whose modifiers differ
# from a US keyboard's.
SV_SE_WIN = listed([([SHIFT_L], '#/;=^'), (ALTGR, '$@[\\]{|}~'), ([], "'+<")])
WINDOWS = {
    'de_DE_win': listed([([], '#+<^'), ([SHIFT_L], "'/;="), (ALTGR, '@[\\]{|}~')]),
    'en_GB_win': listed([([], '#')]),
    'es_ES_win': listed([(ALTGR, '#@[\\]{|}~'), ([SHIFT_L], '*./;=^_£'), ([], '+<')]),
    'fr_CA_win': listed([([], '#<'), ([SHIFT_L], "'/"), (ALTGR, '@[\\]{}~¢£')]),
    'fr_CH_win': listed([(ALTGR, '#@[\\]{|}~'), ([], '$<^'), ([SHIFT_L], '/;=')]),
    'fr_FR_win': listed([([], '!"$&()*:<_'), (ALTGR, '#@[\\]{|}'), ([SHIFT_L], './0123456789^~£')]),
    'it_IT_win': listed([(ALTGR, '#@[]'), (ALTGR + [SHIFT_L], '{}'), ([SHIFT_L], '*./;=^~£'), ([], '+<\\_|')]),
    'sv_SE_win': SV_SE_WIN,
    'tr_TR': SV_SE_WIN,
    'en_GB': {'#': ('list', [[META_L, ord('3')]]), '£': ('list', [[SHIFT_L, ord('3')]]),
              '‰': ('list', [[SHIFT_L, META_L, ord('e')]]), '€': ('list', [[META_L, ord('2')]])},
}

# Layouts that use another one's records.
SHARED_TABLES = {'tr_TR': 'sv_SE_win'}

# Korean: the two-set (dubeolsik) Hangul keyboard, jamo on the keys of a US
# keyboard, the doubled consonants and two vowels with Shift.
KOREAN_KEYS = dict(zip('qwertyuiopasdfghjklzxcvbnm', 'ㅂㅈㄷㄱㅅㅛㅕㅑㅐㅔㅁㄴㅇㄹㅎㅗㅓㅏㅣㅋㅌㅊㅍㅠㅜㅡ'))
KOREAN_SHIFTED = dict(zip('qwertop', 'ㅃㅉㄸㄲㅆㅒㅖ'))


def korean_layout():
    table = position_layout('us(basic)')
    for key, jamo in KOREAN_KEYS.items():
        table[jamo] = [ord(key)]
    for key, jamo in KOREAN_SHIFTED.items():
        table[jamo] = [SHIFT_L, ord(key)]
    return table


def us_layout():
    table = position_layout('us(mac)', own_shifted=True)
    table['BACK'] = [ALT_L, ord('[')]
    for i in range(1, 20):
        table[f'F{i}'] = [0xFFBE + i - 1]
    table['XK_space'] = [0x20]
    table['space'] = [0x20]
    table['tab'] = [0xFF09]
    return table


# Placements the product keeps apart from what the xkb data gives.
RUSSIAN_OVERRIDES = {'!': [META_L, ord('1')]}

LAYOUTS = [
    ('ar_AR', lambda: position_layout('ara(basic)')),
    ('cs_CZ', lambda: position_layout('cz(basic)')),
    ('da_DK', lambda: position_layout('dk(mac)')),
    ('de_CH', lambda: position_layout('ch(de_mac)')),
    ('de_DE_mac', lambda: position_layout('de(mac)')),
    ('de_DE_win', None),
    ('el_GR', lambda: position_layout('gr(basic)')),
    ('en_DV', lambda: position_layout('us(dvorak-mac)')),
    ('en_GB', None),
    ('en_GB_win', None),
    ('en_IE_mac', lambda: position_layout('ie(basic)')),
    ('en_US', us_layout),
    ('es_ES_mac', lambda: position_layout('es(mac)')),
    ('es_ES_win', None),
    ('fi_FI', lambda: position_layout('fi(mac)')),
    ('fr_BE', lambda: position_layout('be(basic)')),
    ('fr_CA_mac', lambda: position_layout('ca(fr)')),
    ('fr_CA_win', None),
    ('fr_CH_mac', lambda: position_layout('ch(fr_mac)')),
    ('fr_CH_win', None),
    ('fr_FR_mac', lambda: position_layout('fr(mac)')),
    ('fr_FR_win', None),
    ('he_IL', lambda: position_layout('il(basic)')),
    ('hu_HU', lambda: position_layout('hu(basic)')),
    ('it_IT_mac', lambda: position_layout('it(mac)')),
    ('it_IT_win', None),
    ('jp_JP', lambda: position_layout('jp(106)')),
    ('ko_KO', korean_layout),
    ('nb_NO_mac', lambda: position_layout('no(mac)')),
    ('nb_NO_win', lambda: windows_layout('no(basic)')),
    ('nl_NL', lambda: position_layout('nl(mac)')),
    ('ru_RU', lambda: position_layout('ru(mac)', overrides=RUSSIAN_OVERRIDES)),
    ('sv_SE_mac', lambda: position_layout('se(mac)')),
    ('sv_SE_win', None),
    ('tr_TR', None),
]

# --- the character-to-keysym pairs -----------------------------------------

# keysymdef.h maps these keysyms of the range to characters too, but the
# published keysym-to-Unicode table the pairs follow does not carry them.
NOT_IN_PUBLISHED_TABLE = {0x06AD, 0x06BD, 0x0AAC, 0x0ABD, 0x0AD5}
# The Latin-9 Euro sign, which the published table carries and keysymdef.h
# does not name.
EXTRA_PAIRS = {0x13A4: 0x20AC}
CONTROL_PAIRS = [(0xFF08, 0x08), (0xFF09, 0x09), (0xFF0D, 0x0D), (0xFF0A, 0x0A)]


def keysym_pairs():
    pairs = {k: u for k, u in KEYSYM_UNICODE.items() if 0x01A1 <= k <= 0x20AC and k not in NOT_IN_PUBLISHED_TABLE}
    pairs.update(EXTRA_PAIRS)
    result = sorted(pairs.items())
    assert len(result) == 758, len(result)
    assert all(u <= 0xFFFF for _, u in result)
    return CONTROL_PAIRS + result


# --- output ---------------------------------------------------------------

def c_string(text):
    out = '"'
    for byte in text.encode('utf-8'):
        if byte in (0x22, 0x5C):
            out += '\\' + chr(byte)
        elif 0x20 <= byte < 0x7F:
            out += chr(byte)
        else:
            out += f'\\{byte:03o}'
    return out + '"'


def values_of(entry):
    if isinstance(entry, tuple):
        values = []
        for combination in entry[1]:
            values += combination + [-1]
        if len(entry[1]) > 1:
            values.pop()  # the last combination closes the list by itself
    else:
        values = list(entry)
    values.append(0)
    assert len(values) <= 10, entry
    return values


def package_version(name):
    try:
        return subprocess.run(['dpkg-query', '-W', '-f=${Version}', name], capture_output=True, text=True,
                              check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return 'unknown'


def header(sources):
    return ('// Generated by tools/keymap_layouts.py; do not edit. Regenerate with\n'
            '//   python3 tools/keymap_layouts.py\n'
            f'// from {sources}.\n\n')


def printable(name):
    return ''.join(c if unicodedata.category(c)[0] not in 'CZ' or c == ' ' else '?' for c in name)


def write_layouts(folder):
    lines = [header(f'xkb-data {package_version("xkb-data")} (/usr/share/X11/xkb/symbols) and '
                    f'x11proto-dev {package_version("x11proto-dev")} (keysymdef.h)'),
             '#include "app/connection/CYKeymapTables.h"\n', '\nnamespace {\n']
    counts = []
    for locale, build in LAYOUTS:
        table = WINDOWS[locale] if build is None else build()
        counts.append((locale, len(table)))
        if locale in SHARED_TABLES:
            continue
        lines.append(f'\n// {len(table)} entries.\nconstexpr CYKeymapRecord k_{locale}[] = {{\n')
        for name, entry in table.items():
            values = ', '.join(str(v) if v < 0x10 and v >= -1 else f'0x{v:X}' for v in values_of(entry))
            # Names outside ASCII are escaped, so a comment shows them.
            comment = f'  // {printable(name)}' if not name.isascii() else ''
            lines.append(f'    {{{c_string(name)}, {{{values}}}}},{comment}\n')
        lines.append('    {nullptr, {}},\n};\n')
    lines.append('\n}  // namespace\n\nconst CYKeymapLayoutRecords kCYKeymapLayouts[kCYKeymapLayoutCount] = {\n')
    for locale, _ in LAYOUTS:
        lines.append(f'    {{"{locale}", k_{SHARED_TABLES.get(locale, locale)}}},\n')
    lines.append('};\n')
    with open(os.path.join(folder, 'CYKeymapLayouts.cpp'), 'w') as out:
        out.write(''.join(lines))
    return counts


def write_pairs(folder):
    lines = [header(f'x11proto-dev {package_version("x11proto-dev")} (keysymdef.h), keysyms 0x01A1 to 0x20AC'),
             '#include "app/connection/CYKeymapTables.h"\n\n',
             'const CYKeysymCharacter kCYKeysymCharacters[kCYKeysymCharacterCount] = {\n']
    for keysym, unit in keysym_pairs():
        lines.append(f'    {{0x{keysym:04X}, 0x{unit:04X}}},\n')
    lines.append('};\n')
    with open(os.path.join(folder, 'CYKeymapKeysyms.cpp'), 'w') as out:
        out.write(''.join(lines))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'app', 'connection')
    os.makedirs(folder, exist_ok=True)
    counts = write_layouts(folder)
    write_pairs(folder)
    for locale, count in counts:
        print(f'{locale:10} {count}')


if __name__ == '__main__':
    main()
