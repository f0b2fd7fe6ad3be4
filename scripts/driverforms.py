#!/usr/bin/env python3
"""Writes the Qt Designer forms of the driver register panels.

This script is the source of applets/drivers/spik84*.ui: the panels place every widget at a fixed
position, and writing them from these tables keeps the bindings, captions and combo items in one
readable place. Change a form here, not in Designer (tst_driverforms fails while a committed form
differs from what this script writes), then write the forms and commit them with the script:

    python3 scripts/driverforms.py            # into applets/drivers/
    python3 scripts/driverforms.py OUTDIR     # into another folder
"""
import os
import sys
from xml.sax.saxutils import escape

# Where the forms go: the panels' folder of this repository unless a folder is named.
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'applets', 'drivers')

CB, CO, LE, PB, LA, GB = ('CustomControls::CheckBox', 'CustomControls::ComboBox',
                          'CustomControls::LineEdit', 'CustomControls::PushButton', 'QLabel',
                          'QGroupBox')

IMOT = ['IMOT 59 mA', 'IMOT 71 mA', 'IMOT 84 mA', 'IMOT 100 mA', 'IMOT 119 mA', 'IMOT 141 mA',
        'IMOT 168mA', 'IMOT 200 mA', 'IMOT 238 mA', 'IMOT 283 mA', 'IMOT 336 mA', 'IMOT 400 mA',
        'IMOT 476 mA', 'IMOT 566 mA', 'IMOT 673 mA', 'IMOT 800 mA']
SM = ['SM 1/16', 'SM 1/8', 'SM 1/4', 'SM 1/2', 'SM Full Step']
OPENDET = ['OpenDet 5 ms', 'OpenDet 25 ms', 'OpenDet 50 ms', 'OpenDet 200 ms']
UVTIME = ['UV time 0 ms', 'UV time 5 ms', 'UV time 10 ms', 'UV time 30 ms']
STTHR = ['Stall level 0 - Disabled'] + ['Stall level %s V' % f for f in
         ('0.24', '0.48', '0.72', '0.96', '1.2', '1.44', '1.68', '1.92', '2.16', '2.4', '2.64',
          '2.88', '3.12', '3.36', '3.6')]


class W:
    def __init__(self, cls, name, geo, binding=None, text=None, style=None, items=None,
                 title=None, font=None, children=None, enabled=True, zorder=None):
        self.cls, self.name, self.geo = cls, name, geo
        self.binding, self.text, self.style, self.items = binding, text, style, items
        self.title, self.font, self.children = title, font, children or []
        # zorder: the children's names from the bottom up, for children that are not stacked in
        # the order they are created
        self.enabled, self.zorder = enabled, zorder


def pic(name):
    return 'image: url(:/board/images/%s)' % name


def text_width(text):
    """Width of a caption in the panels' 8 point Arial, wide letters counted wider."""
    return int(sum(7.2 if c.isupper() or c.isdigit() else 5.4 for c in text) + 0.99)


def box_width(text):
    # the rough count above falls short of a few captions of wide letters
    return max(24 + text_width(text), box844(text))


ROW_Y = {1: 20, 2: 50, 12: 35}
# the ERRB line's signal picture, right of the "ERRB " box so that its caption shows whole
ERRB_PICTURE_X = 110
BUTTON_W, BUTTON_H = 51, 23


def register_group(name, title, geo, rows, buttons, row_y=None):
    """rows: {row: [x offset (optional), (cls, name, binding, caption or items, width or None),
    ...]} with row 1 the upper, 2 the lower and 12 between them; buttons: (name, binding, caption,
    row, slot) where slot 0 is the rightmost place; row_y: other heights of the rows."""
    ROW_Y = dict(globals()['ROW_Y'])
    ROW_Y.update(row_y or {})
    gw = geo[2]
    children = []
    for row, widgets in rows.items():
        x = 10
        if widgets and isinstance(widgets[0], int):  # a start offset
            x, widgets = widgets[0], widgets[1:]
        for cls, wname, binding, caption, width in widgets:
            y = ROW_Y[row]
            if cls == CB:
                w = width or box_width(caption)
                children.append(W(cls, wname, (x, y, w, 20), binding, caption))
            elif cls == CO:
                w = width or 130
                children.append(W(cls, wname, (x, y - 2, w, 22), binding, items=caption))
            elif cls == LE:
                w = width or 51
                children.append(W(cls, wname, (x, y, w, 20), binding))
            elif cls == LA:
                w = width or text_width(caption) + 4
                children.append(W(cls, wname, (x, y + 2, w, 16), text=caption))
            x += w + 4
    for bname, binding, caption, row, slot in buttons:
        x = gw - 10 - BUTTON_W - slot * (BUTTON_W + 6)
        children.append(W(PB, bname, (x, ROW_Y[row] - 2, BUTTON_W, BUTTON_H), binding, caption))
    return W(GB, name, geo, title=title, children=children)


# The widgets Tab stops at; labels and frames take no keyboard.
FOCUSABLE = (CB, CO, LE, PB)
# Widgets whose tops lie this close to the top of a row's first widget stand in that row.
ROW_SLACK = 10


def reading_order(widgets):
    """The widgets as one reads them: rows from the top, each left to right."""
    rows = []
    for w in sorted(widgets, key=lambda w: (w.geo[1], w.geo[0])):
        if rows and w.geo[1] - rows[-1][0].geo[1] <= ROW_SLACK:
            rows[-1].append(w)
        else:
            rows.append([w])
    return [w for row in rows for w in sorted(row, key=lambda w: w.geo[0])]


def tab_order(w, adopted=None):
    """The names of the widgets Tab stops at in w's tree: a group's fields (and the groups inside
    it, each as a whole) as they stand, then its buttons. adopted: {group: [widget, ...]} widgets
    of another parent that stand inside a group and are reached with its own, their places given
    in the group's coordinates."""
    if w.cls in FOCUSABLE:
        return [w.name]
    members = list(w.children) + (adopted or {}).get(w.name, [])
    fields = [c for c in members if c.cls != PB]
    buttons = [c for c in members if c.cls == PB]
    return [n for c in reading_order(fields) + reading_order(buttons)
            for n in tab_order(c, adopted)]


def tabstops(children, units, adopted):
    """The form's tab order. units: the names of the panel's own children in the order Tab
    reaches them, each group with everything inside it; adopted: {group: [widget, ...]} by name,
    panel children that stand inside a group and are reached with its own."""
    by_name = {w.name: w for w in children}
    inside = {}
    for group, names in adopted.items():
        gx, gy = by_name[group].geo[:2]
        inside[group] = [W(by_name[n].cls, n, (by_name[n].geo[0] - gx, by_name[n].geo[1] - gy)
                           + by_name[n].geo[2:]) for n in names]
    taken = [n for names in adopted.values() for n in names]
    reached = [c.name for c in children
               if (c.cls in FOCUSABLE or tab_order(c)) and c.name not in taken]
    assert sorted(units) == sorted(reached), (sorted(units), sorted(reached))
    order = [n for name in units for n in tab_order(by_name[name], inside)]
    return [' <tabstops>'] + ['  <tabstop>%s</tabstop>' % n for n in order] + [' </tabstops>']


def write_ui(path, cls, size, children, zorder=None, tab_units=None, adopted=None):
    """tab_units and adopted: the tab order, as tabstops() takes them."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
           ' <class>%s</class>' % cls,
           ' <widget class="QWidget" name="%s">' % cls,
           '  <property name="geometry"><rect><x>0</x><y>0</y><width>%d</width>'
           '<height>%d</height></rect></property>' % size,
           '  <property name="font"><font><family>Arial</family><pointsize>8</pointsize></font>'
           '</property>',
           '  <property name="windowTitle"><string>Form</string></property>']

    def emit(w, depth):
        pad = ' ' * depth
        out.append('%s<widget class="%s" name="%s">' % (pad, w.cls, w.name))
        x, y, ww, hh = w.geo
        out.append('%s <property name="geometry"><rect><x>%d</x><y>%d</y><width>%d</width>'
                   '<height>%d</height></rect></property>' % (pad, x, y, ww, hh))
        # Under the program's style sheet a widget takes no font from its parent, so each one
        # names the panel's font itself (set with setFont, which costs far less at start than a
        # style-sheet font rule over the whole panel).
        size, bold = w.font or (8, False)
        out.append('%s <property name="font"><font><family>Arial</family><pointsize>%d</pointsize>'
                   '%s</font></property>' % (pad, size, '<bold>true</bold>' if bold else ''))
        if not w.enabled:
            out.append('%s <property name="enabled"><bool>false</bool></property>' % pad)
        if w.style:
            out.append('%s <property name="styleSheet"><string>%s</string></property>'
                       % (pad, escape(w.style)))
        if w.binding is not None:
            out.append('%s <property name="accessibleName"><string>%s</string></property>'
                       % (pad, escape(w.binding)))
        if w.title is not None:
            out.append('%s <property name="title"><string>%s</string></property>'
                       % (pad, escape(w.title)))
        if w.text is not None:
            out.append('%s <property name="text"><string>%s</string></property>'
                       % (pad, escape(w.text)))
        for item in w.items or []:
            out.append('%s <item><property name="text"><string>%s</string></property></item>'
                       % (pad, escape(item)))
        for child in w.children:
            emit(child, depth + 1)
        for name in w.zorder or []:
            out.append('%s <zorder>%s</zorder>' % (pad, name))
        out.append('%s</widget>' % pad)

    for child in children:
        emit(child, 2)
    for name in zorder or []:
        out.append('  <zorder>%s</zorder>' % name)
    out += [' </widget>', ' <customwidgets>']
    for c, base, header in ((CB, 'QCheckBox', 'checkbox.h'), (CO, 'QComboBox', 'combobox.h'),
                            (LE, 'QLineEdit', 'lineedit.h'), (PB, 'QPushButton', 'pushbutton.h')):
        out.append('  <customwidget><class>%s</class><extends>%s</extends><header>%s</header>'
                   '</customwidget>' % (c, base, header))
    out.append(' </customwidgets>')
    if tab_units:
        out += tabstops(children, tab_units, adopted or {})
    out += [' <resources/>', ' <connections/>', '</ui>', '']
    with open(os.path.join(OUT_DIR, path), 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(out))


def read(n, b, row=1, slot=0):
    return (n, b, 'Read', row, slot)


def write(n, b, row=2, slot=0):
    return (n, b, 'Write', row, slot)


def spik847():
    c = 'K847'
    gen = W(GB, 'groupBox_11', (12, 47, 251, 151), title='NXT pulse generator', children=[
        W(LA, 'label_17', (10, 20, 241, 101), style=pic('dir_small.png')),
        W(CB, 'NXTPulse', (10, 20, 101, 20), 'NXTPulse', 'MCU'),
        W(CB, 'NXText', (120, 20, 111, 20), '', 'External generator'),
        W(LE, 'lineEdit_NXTfreq', (80, 60, 51, 20), 'NXTFreqVal'),
        W(LE, 'lineEdit_BurstVal', (80, 90, 51, 20), 'BurstVal'),
        W(PB, 'pushButton_NXTfreq', (10, 60, 61, 23), 'NXTFreq()', 'Set Freq'),
        W(PB, 'pushButton_NXTburst', (10, 90, 61, 23), 'SendBurst()', 'Send burst'),
        W(LA, 'label_3', (140, 60, 31, 16), text='[Hz]'),
        W(LA, 'label_4', (140, 90, 31, 16), text='pulses'),
        W(LA, 'label_16', (200, 40, 51, 41), style=pic('img_signal_low.png')),
        W(PB, 'pushButton_NXTfreq_4', (50, 120, 131, 23), 'MotionProfile()',
          'NXT frequency profile...'),
    ])
    R = lambda r: 'REG%s%s' % (r, c)
    motion = W(GB, 'groupBox', (300, 10, 421, 601), title='Motion parameters', font=(8, False),
               children=[
        register_group('groupBox_9', '[0x00]', (20, 30, 381, 51), {
            1: [(LA, 'label_18', None, 'NOP:', 36), (LE, 'lineEdit_5', R('00') + '[NOP]', None, 60)]},
            [read('pushButton_13', 'ReadREG00K847()', 1, 1),
             write('pushButton_20', 'WriteREG00K847()', 1, 0)]),
        register_group('groupBox_2', 'Control Register 1 [0x01]', (20, 90, 381, 81), {
            1: [(CB, 'checkBox', R('01') + '[NXTP]', 'NXTP', None),
                (CB, 'checkBox_2', R('01') + '[DIRP]', 'DIRP', None),
                (CO, 'comboBox', R('01') + '[IMOT]', IMOT, 110)],
            2: [(CB, 'checkBox_3', R('01') + '[MOTEN]', 'MOTEN', None),
                (CB, 'checkBox_6', R('01') + '[IBOOST]', 'IBOOST', None),
                (CB, 'checkBox_7', R('01') + '[ACTBR]', 'ACTBR', None),
                (CB, 'checkBox_5', R('01') + '[NXTfilter]', 'NXTfilter', None)]},
            [read('pushButton', 'ReadREG01K847()'), write('pushButton_2', 'WriteREG01K847()')]),
        register_group('groupBox_3', 'Control Register 2 [0x02]', (20, 180, 381, 80), {
            1: [(CB, 'checkBox_4', R('02') + '[PWMJen]', 'PWMJen', None),
                (CB, 'checkBox_11', R('02') + '[SLP]', 'SLP', None),
                (CO, 'comboBox_2', R('02') + '[SM]', SM, 110)],
            2: [(CB, 'checkBox_10', R('02') + '[OpenDis]', 'OpenDis', None),
                (CB, 'checkBox_8', R('02') + '[OpenHiZ]', 'OpenHiz', None),
                (CO, 'comboBox_3', R('02') + '[OpenDet]', OPENDET, 110)]},
            [read('pushButton_4', 'ReadREG02K847()'), write('pushButton_3', 'WriteREG02K847()')]),
        register_group('groupBox_5', 'Control Register 3 [0x03]', (20, 270, 381, 80), {
            1: [(CB, 'checkBox_14', R('03') + '[BemfIntEn]', 'BemfIntEn', None),
                (CB, 'checkBox_13', R('03') + '[UVACT]', 'UVACT', None),
                (CO, 'comboBox_4', R('03') + '[UVtime]', UVTIME, 110)],
            2: [(CB, 'checkBox_12', R('03') + '[EnhBemfEn]', 'EnhBemfEn', None),
                (CB, 'checkBox_9', R('03') + '[BemfGain]', 'BemfGain', None),
                (CO, 'comboBox_5', R('03') + '[StThr]', STTHR, 145)]},
            [read('pushButton_5', 'ReadREG03K847()'), write('pushButton_6', 'WriteREG03K847()')]),
        register_group('groupBox_6', 'Control Register 4 [0x04]', (20, 360, 171, 80), {
            1: [(LA, 'label_6', None, 'MSP:', 40)],
            2: [(LE, 'lineEdit', R('04') + '[MSP]', None, 60)]},
            [read('pushButton_7', 'ReadREG04K847()'), write('pushButton_8', 'WriteREG04K847()')]),
        register_group('groupBox_7', 'Control Register 5 [0x0B]', (200, 360, 201, 80), {
            1: [(LA, 'label_8', None, 'StTo:', 40), (LE, 'lineEdit_2', R('0B') + '[StTo]', None, 60)],
            2: [(LA, 'label_9', None, 'EMC:', 40), (LE, 'lineEdit_3', R('0B') + '[EMC]', None, 60)]},
            [read('pushButton_10', 'ReadREG0BK847()'), write('pushButton_9', 'WriteREG0BK847()')]),
        register_group('groupBox_8', 'Control Register 6 [0x0C]', (20, 450, 171, 80), {
            1: [(LA, 'label_11', None, 'SpThr:', 44)],
            2: [(LE, 'lineEdit_4', R('0C') + '[SpThr]', None, 60)]},
            [read('pushButton_12', 'ReadREG0CK847()'), write('pushButton_11', 'WriteREG0CK847()')]),
        # "DISABLE MOTOR" takes 90 pixels in the panel's font, too many for a button 91 wide: it
        # gets 101 and SLEEP gives up 10, so the pair keeps the edges of UPDATE ALL below it
        W(PB, 'pushButton_24', (200, 460, 81, 31), 'Sleep()', 'SLEEP'),
        W(PB, 'pushButton_23', (290, 460, 101, 31), 'DisableMotor()', 'DISABLE MOTOR'),
        W(PB, 'pushButton_22', (200, 500, 191, 31), 'UpdateAll()', 'UPDATE ALL and ENABLE MOTOR'),
        W(PB, 'pushButton_21', (110, 550, 191, 31), 'ReadAll()', 'Read All'),
    ])
    S = lambda r, f: 'REG%s%s[%s]' % (r, c, f)
    cb = lambda n, r, f, t=None: (CB, n, S(r, f), t or f, None)
    diag = W(GB, 'groupBox_4', (720, 10, 411, 541), title='Diagnostics', children=[
        register_group('groupBox_10', 'Status Register 1 [0x05]', (10, 20, 381, 81), {
            1: [cb('checkBox_17', '05', 'PAR'), cb('checkBox_19', '05', 'SL'),
                cb('checkBox_21', '05', 'HR'), cb('checkBox_18', '05', 'TAMB'),
                cb('checkBox_22', '05', 'ELDEF')],
            2: [10 + box_width('PAR') + 6, cb('checkBox_15', '05', 'UVW'), cb('checkBox_20', '05', 'TW'),
                cb('checkBox_16', '05', 'UV'), cb('checkBox_23', '05', 'Stall')]},
            [read('pushButton_14', 'ReadREG05K847()', 12)]),
        register_group('groupBox_18', 'Status Register 2 [0x06]', (10, 110, 381, 81), {
            1: [cb('checkBox_28', '06', 'PAR'), cb('checkBox_32', '06', 'SPI'),
                cb('checkBox_26', '06', 'TSD'), cb('checkBox_25', '06', 'SHRTXPB')],
            2: [cb('checkBox_24', '06', 'OPENX'), cb('checkBox_29', '06', 'SHRTXPT'),
                cb('checkBox_30', '06', 'SHRTXNB'), cb('checkBox_31', '06', 'SHRTXNT')]},
            [read('pushButton_15', 'ReadREG06K847()', 12)]),
        register_group('groupBox_19', 'Status Register 3 [0x07]', (10, 200, 381, 81), {
            1: [cb('checkBox_34', '07', 'PAR'), cb('checkBox_39', '07', 'NXTpin'),
                cb('checkBox_35', '07', 'SHRTYPB'), cb('checkBox_27', '07', 'SHRTYPT')],
            2: [cb('checkBox_37', '07', 'OPENY'), cb('checkBox_36', '07', 'DIRpin'),
                cb('checkBox_33', '07', 'SHRTYNB'), cb('checkBox_38', '07', 'SHRTYNT')]},
            [read('pushButton_16', 'ReadREG07K847()', 12)]),
        register_group('groupBox_20', 'Status Register 4 [0x08]', (10, 290, 381, 81), {
            1: [cb('checkBox_44', '08', 'PAR'), (LA, 'label_19', None, 'DEVID:', 48),
                (LE, 'lineEdit_7', S('08', 'DEVID'), None, 60)],
            2: [10 + box_width('PAR') + 6, (LA, 'label_20', None, 'REVID:', 48),
                (LE, 'lineEdit_8', S('08', 'REVID'), None, 60)]},
            [read('pushButton_17', 'ReadREG08K847()', 12)]),
        register_group('groupBox_21', 'Status Register 5 [0x09]', (10, 380, 381, 81), {
            1: [cb('checkBox_45', '09', 'PAR'), cb('checkBox_41', '09', 'BemfCoil'),
                (LA, 'label_22', None, 'Bemf:', 44)],
            2: [cb('checkBox_46', '09', 'Bemfs'), cb('checkBox_48', '09', 'BemfRes')]},
            [read('pushButton_18', 'ReadREG09K847()', 12)]),
        register_group('groupBox_22', 'Status Register 6 [0x0A]', (10, 470, 381, 51), {
            1: [cb('checkBox_47', '0A', 'PAR'), (LA, 'label_24', None, 'SPEED:', 48),
                (LE, 'lineEdit_10', S('0A', 'Sp'), None, 60)]},
            [read('pushButton_19', 'ReadREG0AK847()', 1)]),
    ])
    # the Bemf edit sits under its caption, between the rows
    bemf = diag.children[4]
    caption = [w for w in bemf.children if w.name == 'label_22'][0]
    bemf.children.insert(bemf.children.index(caption) + 1,
                         W(LE, 'lineEdit_9', (caption.geo[0], 44, 60, 20), S('09', 'Bemf')))
    spi = spi_response('groupBox_24', (720, 560, 411, 51), c)
    left = [
        W(LA, 'label_7', (290, 10, 842, 600), style=pic('white.png')),
        W(LA, 'label', (224, 1, 101, 621), style=pic('board.png')),
        motion,
        W(LA, 'label_5', (60, 0, 161, 41), text='KDM20847', font=(20, True)),
        diag, spi,
        W(PB, 'pushButton_NXTfreq_3', (60, 360, 131, 23), 'OpenChar()', 'BEMF characterization...'),
        gen,
        W(CB, 'Errbext_2', (60, 290, 51, 20), 'ERRBext', 'ERRB '),
        W(LA, 'label_29', (ERRB_PICTURE_X, 280, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_27', (90, 230, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_26', (100, 200, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_28', (91, 303, 171, 41), style=pic('dir_big_reverse.png')),
        W(CB, 'DIRPulse', (60, 210, 41, 20), '', 'DIR'),
        W(LA, 'label_2', (30, 510, 191, 101), style=pic('quorvex_logo.png')),
    ]
    # Tab goes down the left column, then through the motion parameters and the diagnostics
    write_ui('spik847.ui', 'SpiK847', (1141, 621), left,
             tab_units=['groupBox_11', 'DIRPulse', 'Errbext_2', 'pushButton_NXTfreq_3',
                        'groupBox', 'groupBox_4', 'groupBox_24'])


def spi_response(name, geo, c):
    info = 'InfoRW%s' % c
    x = 10
    children = []
    for obj, field in (('checkBox_40', 'SPIERR'), ('checkBox_42', 'UV'), ('checkBox_43', 'ELDEF'),
                       ('checkBox_49', 'TSD'), ('checkBox_51', 'TW')):
        w = box844(field)
        children.append(W(CB, obj, (x, 22, w, 20), '%s[%s]' % (info, field), field))
        x += w + 4
    children.append(W(LA, 'label_25', (x, 24, 66, 16), text='Data[15:0]'))
    children.append(W(LE, 'lineEdit_6', (x + 70, 22, 60, 20), '%s[DATA]' % info))
    return W(GB, name, geo, title='SPI frame response of read or write command:',
             children=children)


def spik846():
    c = 'K846'
    R = lambda r: 'REG%s%s' % (r, c)
    gen = W(GB, 'groupBox_12', (12, 47, 251, 151), title='NXT generator', children=[
        W(LA, 'label_23', (10, 17, 241, 101), style=pic('dir_small.png')),
        W(CB, 'NXText_1', (120, 20, 111, 20), '', 'External generator'),
        W(LA, 'label_24', (200, 40, 51, 41), style=pic('img_signal_low.png')),
        W(PB, 'pushButton_5', (50, 120, 131, 23), 'MotionProfile()', 'NXT frequency profile...'),
        W(CB, 'NXTPulse', (10, 20, 101, 20), 'NXTPulse', 'MCU'),
        W(PB, 'pushButton_NXTfreq', (10, 60, 61, 23), 'NXTFreq()', 'Set Freq'),
        W(LE, 'lineEdit_NXTfreq', (80, 60, 51, 20), 'NXTFreqVal'),
        W(LA, 'label_3', (140, 60, 31, 16), text='[Hz]'),
        W(PB, 'pushButton_NXTburst_1', (10, 90, 61, 23), 'SendBurst()', 'Send burst'),
        W(LE, 'lineEdit_BurstVal', (80, 90, 51, 20), 'BurstVal'),
        W(LA, 'label_7', (140, 90, 31, 16), text='pulses'),
    ])
    motion = W(GB, 'groupBox', (300, 10, 411, 441), title='Motion parameters', children=[
        register_group('groupBox_2', '0x00', (10, 20, 391, 51), {
            1: [(LA, 'label_18', None, 'NOP:', 36), (LE, 'lineEdit_5', R('00') + '[NOP]', None, 60)]},
            [read('pushButton_13', 'ReadREG00K846()', 1, 1),
             write('pushButton_20', 'WriteREG00K846()', 1, 0)]),
        register_group('groupBox_3', 'Control Register 1  [0x01]', (10, 80, 391, 80), {
            1: [(CB, 'checkBox', R('01') + '[NXTP]', 'NXTP', None),
                (CB, 'checkBox_2', R('01') + '[DIRP]', 'DIRP', None),
                (CO, 'comboBox', R('01') + '[IMOT]', IMOT, 110)],
            2: [(CB, 'checkBox_3', R('01') + '[MOTEN]', 'MOTEN', None),
                (CB, 'checkBox_6', R('01') + '[IBOOST]', 'IBOOST', None),
                (CB, 'checkBox_7', R('01') + '[ACTBR]', 'ACTBR', None)]},
            [read('pushButton', 'ReadREG01K846()'), write('pushButton_2', 'WriteREG01K846()')]),
        register_group('groupBox_4', 'Control Register 2  [0x02]', (10, 170, 391, 80), {
            1: [(CB, 'checkBox_4', R('02') + '[PWMJen]', 'PWMJen', None),
                (CB, 'checkBox_11', R('02') + '[SLP]', 'SLP', None),
                (CO, 'comboBox_2', R('02') + '[SM]', SM, 110)],
            2: [(CB, 'checkBox_10', R('02') + '[OpenDis]', 'OpenDis', None),
                (CB, 'checkBox_8', R('02') + '[OpenHiZ]', 'OpenHiz', None),
                (CO, 'comboBox_3', R('02') + '[OpenDet]', OPENDET, 110)]},
            [read('pushButton_4', 'ReadREG02K846()'), write('pushButton_3', 'WriteREG02K846()')]),
        register_group('groupBox_5', 'Control Register 3  [0x04]', (10, 260, 391, 80), {
            12: [(LA, 'label_6', None, 'MSP:', 40), (LE, 'lineEdit', R('04') + '[MSP]', None, 60)]},
            [read('pushButton_7', 'ReadREG04K846()'), write('pushButton_8', 'WriteREG04K846()')]),
        W(PB, 'pushButton_24', (10, 360, 81, 31), 'Sleep()', 'SLEEP'),
        W(PB, 'pushButton_23', (110, 360, 101, 31), 'DisableMotor()', 'DISABLE MOTOR'),
        W(PB, 'pushButton_22', (220, 360, 181, 31), 'UpdateAll()', 'UPDATE ALL and ENABLE MOTOR',
          font=(7, False)),
        W(PB, 'pushButton_21', (130, 400, 151, 31), 'ReadAll()', 'Read All'),
    ])
    S = lambda r, f: 'REG%s%s[%s]' % (r, c, f)
    cb = lambda n, r, f: (CB, n, S(r, f), f, None)
    diag = W(GB, 'groupBox_6', (710, 10, 411, 391), title='Diagnostics', children=[
        register_group('groupBox_7', 'Status Register 1  [0x05]', (10, 20, 391, 80), {
            1: [cb('checkBox_17', '05', 'PAR'), cb('checkBox_19', '05', 'SL'),
                cb('checkBox_32', '05', 'SPI'), cb('checkBox_22', '05', 'ELDEF')],
            2: [cb('checkBox_18', '05', 'TAMB'), cb('checkBox_26', '05', 'TSD'),
                cb('checkBox_20', '05', 'TW'), cb('checkBox_16', '05', 'UV')]},
            [read('pushButton_14', 'ReadREG05K846()', 12)]),
        register_group('groupBox_8', 'Status Register 2  [0x06]', (10, 120, 391, 80), {
            1: [cb('checkBox_28', '06', 'PAR'), cb('checkBox_21', '06', 'HR'),
                cb('checkBox_25', '06', 'SHRTXPB'), cb('checkBox_29', '06', 'SHRTXPT')],
            2: [cb('checkBox_24', '06', 'OPENX'),
                (LA, 'spacer_HR', None, '', box_width('HR') - 6),
                cb('checkBox_30', '06', 'SHRTXNB'), cb('checkBox_31', '06', 'SHRTXNT')]},
            [read('pushButton_15', 'ReadREG06K846()', 12)]),
        register_group('groupBox_9', 'Status Register 3  [0x07]', (10, 210, 391, 80), {
            1: [cb('checkBox_34', '07', 'PAR'), cb('checkBox_39', '07', 'NXTpin'),
                cb('checkBox_35', '07', 'SHRTYPB'), cb('checkBox_27', '07', 'SHRTYPT')],
            2: [cb('checkBox_37', '07', 'OPENY'), cb('checkBox_36', '07', 'DIRpin'),
                cb('checkBox_33', '07', 'SHRTYNB'), cb('checkBox_38', '07', 'SHRTYNT')]},
            [read('pushButton_16', 'ReadREG07K846()', 12)]),
        register_group('groupBox_10', 'Status Register 4  [0x08]', (10, 300, 391, 80), {
            1: [cb('checkBox_44', '08', 'PAR'), (LA, 'label_19', None, 'DEVID:', 48),
                (LE, 'lineEdit_7', S('08', 'DEVID'), None, 60)],
            2: [10 + box_width('PAR') + 6, (LA, 'label_20', None, 'REVID:', 48),
                (LE, 'lineEdit_8', S('08', 'REVID'), None, 60)]},
            [read('pushButton_17', 'ReadREG08K846()', 1)]),
    ])
    # the empty place under "HR" holds no widget
    g8 = diag.children[1]
    g8.children = [w for w in g8.children if w.name != 'spacer_HR']
    spi = spi_response('groupBox_11', (710, 400, 411, 51), c)
    # the white background lies under the board picture, whose pad names reach over its edge
    left = [
        W(LA, 'label_11', (300, 0, 821, 461), style=pic('white_846.png')),
        W(LA, 'label', (224, 1, 101, 451), style=pic('board_846.png')),
        W(CB, 'DIRPulse_1', (60, 210, 51, 20), '', 'DIR'),
        W(CB, 'Errbext_2', (60, 290, 51, 20), 'ERRBext', 'ERRB '),
        motion, diag, spi, gen,
        W(LA, 'label_28', (91, 297, 171, 41), style=pic('dir_big_reverse.png')),
        W(LA, 'label_26', (100, 200, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_2', (30, 340, 191, 111), style=pic('quorvex_logo.png')),
        W(LA, 'label_29', (ERRB_PICTURE_X, 280, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_27', (90, 225, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_8', (20, 0, 161, 41), text='KDM20846', font=(20, True)),
    ]
    write_ui('spik846.ui', 'SpiK846', (1129, 458), left,
             tab_units=['groupBox_12', 'DIRPulse_1', 'Errbext_2', 'groupBox', 'groupBox_6',
                        'groupBox_11'])


def in_order(group, names):
    """Creates the group's children in the order of names (also their stacking order)."""
    by_name = {w.name: w for w in group.children}
    assert sorted(by_name) == sorted(names), (group.name, sorted(by_name), sorted(names))
    group.children = [by_name[n] for n in names]
    return group


def moved(group, name, x=None, y=None, w=None, h=None):
    """Moves or resizes one child of a group."""
    for child in group.children:
        if child.name == name:
            gx, gy, gw, gh = child.geo
            child.geo = (gx if x is None else x, gy if y is None else y,
                         gw if w is None else w, gh if h is None else h)
            return group
    raise KeyError(name)


def disabled(group):
    """Every control of the group starts disabled (the register bank not selected at start)."""
    for child in group.children:
        child.enabled = False
    return group


# Advance widths of the panels' font (Arial, as its metric twin Liberation Sans renders it) in
# thousandths of the font size; the form of the KDM20844 measures its captions with them.
ARIAL = dict(zip('ABCDEFGHIJKLMNOPQRSTUVWXYZ',
                 (667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667,
                  778, 722, 667, 611, 722, 667, 944, 667, 667, 611)))
ARIAL.update(zip('abcdefghijklmnopqrstuvwxyz',
                 (556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, 556,
                  556, 333, 500, 278, 556, 500, 722, 500, 500, 500)))
ARIAL.update({c: 556 for c in '0123456789'})
ARIAL.update({' ': 278, '/': 278, '.': 278, ':': 278, '[': 278, ']': 278, '(': 333, ')': 333,
              '-': 333})
PIXELS_8PT = 8 * 96 / 72


def caption_width(text):
    return sum(ARIAL.get(c, 556) for c in text) * PIXELS_8PT / 1000


def box844(text):
    """A check box: the indicator and its spacing (20 pixels), the caption, and a pixel or two more
    where the screen font's hinting rounds the letters' advances up."""
    return int(caption_width(text) + 22 + 0.99)


STTHR844 = ['Stall level 0 - Disabled'] + ['Stall level %s V' % f for f in
            ('0.48', '0.96', '1.44', '1.92', '2.4', '2.88', '3.36', '3.84', '4.32', '4.8', '5.28',
             '5.76', '6.24', '6.72', '7.2')]
IHOLD844 = ['IHOLD 0 mA', 'IHOLD59 mA', 'IHOLD  71 mA', 'IHOLD  84 mA', 'IHOLD  100 mA',
            'IHOLD  119 mA', 'IHOLD  141 mA', 'IHOLD  168mA', 'IHOLD  200 mA', 'IHOLD  238 mA',
            'IHOLD  283 mA', 'IHOLD  336 mA', 'IHOLD  400 mA', 'IHOLD  476 mA', 'IHOLD  566 mA',
            'IHOLD 673 mA']
IRUN844 = ['IRUN 59 mA', 'IRUN  71 mA', 'IRUN  84 mA', 'IRUN  100 mA', 'IRUN  119 mA',
           'IRUN  141 mA', 'IRUN  168mA', 'IRUN  200 mA', 'IRUN  238 mA', 'IRUN  283 mA',
           'IRUN  336 mA', 'IRUN  400 mA', 'IRUN  476 mA', 'IRUN  566 mA', 'IRUN  673 mA',
           'IRUN  800 mA']
UV_LEVELS = ('5.98', '6.31', '6.65', '6.98', '7.31', '7.64', '7.97', '8.31', '8.64', '8.97', '9.3',
             '9.63', '9.97', '10.3', '10.63', '10.96')
UV1THR = ['UV1  %s V' % v for v in UV_LEVELS]
UV2THR = ['UV2  %s V' % v for v in UV_LEVELS]
SM844 = ['SM 1/32', 'SM 1/16', 'SM 1/8', 'SM 1/4', 'SM 1/2', 'SM Full Step 1', 'SM Full Step 1',
         'SM Full Step 2']
EMC844 = ['EMC slope  FAST', 'EMC slope  AVG', 'EMC slope  SLOW']

# the 71 pixel high groups: two rows and two buttons closer together
LOW_ROWS = {1: 16, 2: 44, 12: 30}
# the diagnostics' two rows of check boxes
DIAG_ROWS = {1: 16, 2: 38, 12: 27}


def spik844():
    c = 'K844'
    R = lambda r: 'REG%s%s' % (r, c)
    S = lambda r, f: 'REG%s%s[%s]' % (r, c, f)
    cb = lambda n, r, f, t=None: (CB, n, S(r, f), t or f, box844(t or f))
    motion = W(GB, 'groupBox', (310, 10, 401, 731), title='Motion parameters', children=[
        in_order(register_group('groupBox_2', 'Control register 1 [0x01]', (10, 30, 381, 80), {
            1: [cb('checkBox', '01', 'NXTP'), cb('checkBox_3', '01', 'DIRP')],
            2: [cb('checkBox_2', '01', 'RHBP'), cb('checkBox_5', '01', 'MOTEN')],
            12: [142, (CO, 'comboBox_5', S('01', 'StThr'), STTHR844, 160)]},
            [read('pushButton', 'ReadREG01K844()'), write('pushButton_2', 'WriteREG01K844()')]),
            ['checkBox_2', 'pushButton_2', 'pushButton', 'checkBox', 'checkBox_3', 'comboBox_5',
             'checkBox_5']),
        in_order(register_group('groupBox_3', 'Control Register 2 [0x02]', (10, 120, 381, 71), {
            12: [(CO, 'comboBox_8', S('02', 'IHOLD'), IHOLD844, 130),
                 (CO, 'comboBox_6', S('02', 'IRUN'), IRUN844, 130)]},
            [read('pushButton_4', 'ReadREG02K844()'), write('pushButton_3', 'WriteREG02K844()')],
            LOW_ROWS),
            ['comboBox_8', 'comboBox_6', 'pushButton_4', 'pushButton_3']),
        moved(in_order(register_group('groupBox_4', 'Control Register 3 [0x03]', (10, 200, 381, 80), {
            1: [cb('checkBox_62', '03', 'EnhBemfEn'), cb('checkBox_11', '03', 'SLP'),
                (CO, 'comboBox_9', S('03', 'EMC'), EMC844, 130)],
            2: [cb('checkBox_50', '03', 'DIAGEN'), (CO, 'comboBox_2', S('03', 'SM'), SM844, 130)]},
            [read('pushButton_5', 'ReadREG03K844()'), write('pushButton_6', 'WriteREG03K844()')]),
            ['comboBox_9', 'checkBox_11', 'pushButton_6', 'pushButton_5', 'checkBox_50',
             'comboBox_2', 'checkBox_62']), 'comboBox_2', x=142),
        in_order(register_group('groupBox_5', 'Control Register 4 [0x04]', (10, 290, 381, 71), {
            12: [(LA, 'label_8', None, 'StTo:', 40), (LE, 'lineEdit_2', S('04', 'StTo'), None, 60)]},
            [read('pushButton_7', 'ReadREG04K844()'), write('pushButton_8', 'WriteREG04K844()')],
            LOW_ROWS),
            ['pushButton_7', 'label_8', 'pushButton_8', 'lineEdit_2']),
        disabled(moved(in_order(register_group(
            'groupBox_6', 'Control Register 4A [0x14]', (10, 370, 381, 80), {
                1: [cb('checkBox_13', '14', 'IBOOST'),
                    (CO, 'comboBox_3', S('14', 'OpenDet'), OPENDET, 130)],
                2: [cb('checkBox_10', '14', 'OpenDis'), cb('checkBox_8', '14', 'OpenHiZ', 'OpenHiz')]},
            [read('pushButton_25', 'ReadREG14K844()'), write('pushButton_26', 'WriteREG14K844()')]),
            ['pushButton_26', 'comboBox_3', 'checkBox_8', 'checkBox_10', 'checkBox_13',
             'pushButton_25']), 'comboBox_3', x=142)),
        in_order(register_group('groupBox_7', 'Control Register 5 [0x05]', (10, 460, 181, 80), {
            1: [(LA, 'label_11', None, 'SpThr:', 44)],
            2: [(LE, 'lineEdit_4', S('05', 'SpThr'), None, 60)]},
            [read('pushButton_10', 'ReadREG05K844()'), write('pushButton_9', 'WriteREG05K844()')]),
            ['pushButton_9', 'lineEdit_4', 'label_11', 'pushButton_10']),
        in_order(register_group('groupBox_8', 'Control Register 6 [0x06]', (200, 460, 191, 80), {
            1: [(CO, 'comboBox_11', S('06', 'UV1Thr'), UV1THR, 112)],
            2: [(CO, 'comboBox_12', S('06', 'UV2Thr'), UV2THR, 112)]},
            [read('pushButton_12', 'ReadREG06K844()'), write('pushButton_11', 'WriteREG06K844()')]),
            ['pushButton_11', 'pushButton_12', 'comboBox_11', 'comboBox_12']),
        in_order(register_group('groupBox_10', 'Control Register 7 [0x07]', (10, 550, 381, 80), {
            1: [cb('checkBox_53', '07', 'AD4'), cb('checkBox_14', '07', 'BemfResIntEn'),
                cb('checkBox_7', '07', 'UV2MIntEn'), cb('checkBox_55', '07', 'UV3MIntEn')],
            2: [cb('checkBox_9', '07', 'BemfGain'), cb('checkBox_4', '07', 'UV1IntEn'),
                cb('checkBox_6', '07', 'UV2IntEn'), cb('checkBox_54', '07', 'UV3IntEn')]},
            [read('pushButton_29', 'ReadREG07K844()'), write('pushButton_30', 'WriteREG07K844()')]),
            ['checkBox_55', 'checkBox_14', 'pushButton_29', 'checkBox_7', 'checkBox_9',
             'pushButton_30', 'checkBox_4', 'checkBox_53', 'checkBox_6', 'checkBox_54']),
        W(PB, 'pushButton_23', (100, 640, 101, 31), 'DisableMotor()', 'DISABLE MOTOR'),
        W(PB, 'pushButton_24', (10, 640, 81, 31), 'Sleep()', 'SLEEP'),
        W(PB, 'pushButton_22', (210, 640, 181, 31), 'UpdateAll()', 'UPDATE ALL and ENABLE MOTOR',
          font=(7, False)),
        W(PB, 'pushButton_21', (120, 680, 151, 31), 'ReadAll()', 'Read All'),
    ])
    # the four columns of control register 7 line up; its buttons are narrower to make room
    cr7 = motion.children[7]
    columns(cr7, ['checkBox_53', 'checkBox_14', 'checkBox_7', 'checkBox_55'],
            ['checkBox_9', 'checkBox_4', 'checkBox_6', 'checkBox_54'], x0=8, gap=1)
    moved(cr7, 'pushButton_29', x=381 - 8 - 44, w=44)
    moved(cr7, 'pushButton_30', x=381 - 8 - 44, w=44)

    def status(name, title, geo, rows, button, order, row_y=DIAG_ROWS):
        bound = [w[2] for row in rows.values() for w in row
                 if not isinstance(w, int) and w[2]]
        function = 'Read%s()' % bound[0].split('[')[0]
        return in_order(register_group(name, title, geo, rows, [read(button, function, 12)],
                                       row_y), order)

    diag = W(GB, 'groupBox_11', (710, 10, 401, 731), title='Diagnostics', children=[
        status('groupBox_9', 'Status Register 1 [0x08]', (10, 30, 381, 61), {
            1: [cb('checkBox_15', '08', 'PAR'), cb('checkBox_16', '08', 'SPI'),
                cb('checkBox_18', '08', 'SHORT'), cb('checkBox_17', '08', 'OPEN')],
            2: [cb('checkBox_19', '08', 'TSD'), cb('checkBox_20', '08', 'TW'),
                cb('checkBox_21', '08', 'STALL'), cb('checkBox_22', '08', 'HR')]},
            'pushButton_14',
            ['checkBox_22', 'pushButton_14', 'checkBox_17', 'checkBox_15', 'checkBox_19',
             'checkBox_16', 'checkBox_21', 'checkBox_18', 'checkBox_20']),
        status('groupBox_12', 'Status Register 2 [0x09]', (10, 100, 381, 61), {
            1: [cb('checkBox_23', '09', 'PAR'), cb('checkBox_24', '09', 'ORErr'),
                cb('checkBox_25', '09', 'BemfRes'), cb('checkBox_26', '09', 'UV1')],
            2: [cb('checkBox_27', '09', 'UV2'), cb('checkBox_28', '09', 'UV2M'),
                cb('checkBox_29', '09', 'UV3'), cb('checkBox_30', '09', 'UV3M')]},
            'pushButton_15',
            ['checkBox_30', 'checkBox_25', 'checkBox_23', 'checkBox_29', 'checkBox_24',
             'checkBox_28', 'checkBox_27', 'pushButton_15', 'checkBox_26']),
        status('groupBox_13', 'Status Register 3 [0x0A]', (10, 170, 381, 51), {
            1: [cb('checkBox_31', '0A', 'PAR'), (LA, 'label_9', None, 'MSP:', 40),
                (LE, 'lineEdit_3', S('0A', 'MSP'), None, 60)]},
            'pushButton_16', ['lineEdit_3', 'label_9', 'checkBox_31', 'pushButton_16'],
            {1: 20, 12: 20}),
        status('groupBox_14', 'Status Register 4 [0x0B]', (10, 230, 381, 71), {
            1: [cb('checkBox_32', '0B', 'PAR'), cb('checkBox_34', '0B', 'Bemfs'),
                (LA, 'label_10', None, 'Bemf:', 44)],
            2: [cb('checkBox_33', '0B', 'BemfCoil'), (LE, 'lineEdit_6', S('0B', 'Bemf'), None, 60)]},
            'pushButton_17',
            ['pushButton_17', 'label_10', 'lineEdit_6', 'checkBox_34', 'checkBox_32',
             'checkBox_33'], LOW_ROWS),
        status('groupBox_15', 'Status Register 5 [0x0C]', (10, 310, 181, 71), {
            12: [(LA, 'label_12', None, 'Sp:', 30), (LE, 'lineEdit_7', S('0C', 'Sp'), None, 60)]},
            'pushButton_18', ['label_12', 'lineEdit_7', 'pushButton_18'], LOW_ROWS),
        status('groupBox_16', 'Status Register 6 [0x0D]', (200, 310, 191, 71), {
            1: [cb('checkBox_35', '0D', 'PAR')],
            2: [(LA, 'label_13', None, 'Sl:', 30), (LE, 'lineEdit_8', S('0D', 'Sl'), None, 60)]},
            'pushButton_19', ['pushButton_19', 'label_13', 'lineEdit_8', 'checkBox_35'], LOW_ROWS),
        status('groupBox_17', 'Status Register 7 [0x0E]', (10, 390, 381, 71), {
            1: [cb('checkBox_36', '0E', 'PAR'), cb('checkBox_37', '0E', 'TBX', 'T/BX'),
                (LA, 'label_14', None, 'PWMX:', 48)],
            2: [cb('checkBox_38', '0E', 'SignX'), (LE, 'lineEdit_9', S('0E', 'PWMX'), None, 60)]},
            'pushButton_27',
            ['pushButton_27', 'checkBox_36', 'lineEdit_9', 'label_14', 'checkBox_38',
             'checkBox_37'], LOW_ROWS),
        disabled(status('groupBox_18', 'Status Register 7A [0x1E]', (10, 470, 381, 71), {
            1: [cb('checkBox_51', '1E', 'PAR'), cb('checkBox_56', '1E', 'STEP0pin'),
                cb('checkBox_48', '1E', 'SHRTXNB'), cb('checkBox_49', '1E', 'SHRTXPB')],
            2: [cb('checkBox_52', '1E', 'OPENX'), cb('checkBox_57', '1E', 'STEP1pin'),
                cb('checkBox_44', '1E', 'SHRTXPT'), cb('checkBox_42', '1E', 'SHRTXNT')]},
            'pushButton_31',
            ['pushButton_31', 'checkBox_42', 'checkBox_48', 'checkBox_51', 'checkBox_52',
             'checkBox_57', 'checkBox_44', 'checkBox_49', 'checkBox_56'], LOW_ROWS)),
        status('groupBox_19', 'Status Register 8 [0x0F]', (10, 550, 381, 71), {
            1: [cb('checkBox_40', '0F', 'PAR'), cb('checkBox_41', '0F', 'TBY', 'T/BY'),
                (LA, 'label_15', None, 'PWMY:', 48)],
            2: [cb('checkBox_39', '0F', 'SignY'), (LE, 'lineEdit_10', S('0F', 'PWMY'), None, 60)]},
            'pushButton_28',
            ['label_15', 'checkBox_41', 'pushButton_28', 'checkBox_39', 'checkBox_40',
             'lineEdit_10'], LOW_ROWS),
        disabled(status('groupBox_20', 'Status Register 8A [0x1F]', (10, 630, 381, 71), {
            1: [cb('checkBox_61', '1F', 'PAR'), cb('checkBox_58', '1F', 'RHBpin'),
                cb('checkBox_46', '1F', 'SHRTYPB'), cb('checkBox_45', '1F', 'SHRTYPT')],
            2: [cb('checkBox_60', '1F', 'OPENY'), cb('checkBox_59', '1F', 'DIRpin'),
                cb('checkBox_47', '1F', 'SHRTYNB'), cb('checkBox_43', '1F', 'SHRTYNT')]},
            'pushButton_32',
            ['pushButton_32', 'checkBox_43', 'checkBox_58', 'checkBox_61', 'checkBox_46',
             'checkBox_60', 'checkBox_47', 'checkBox_59', 'checkBox_45'], LOW_ROWS)),
    ], )
    for group in diag.children:
        grid = [[w.name for w in sorted(group.children, key=lambda w: w.geo[0])
                 if w.cls == CB and w.geo[1] == y]
                for y in sorted({w.geo[1] for w in group.children if w.cls == CB})]
        if len(grid) == 2 and len(grid[0]) == 4:
            columns(group, *grid)
    # an edit under its caption, right of the check boxes
    for group, caption, edit in (('groupBox_14', 'label_10', 'lineEdit_6'),
                                 ('groupBox_17', 'label_14', 'lineEdit_9'),
                                 ('groupBox_19', 'label_15', 'lineEdit_10')):
        g = [w for w in diag.children if w.name == group][0]
        label = [w for w in g.children if w.name == caption][0]
        moved(g, edit, x=label.geo[0])
    gen = W(GB, 'groupBox_21', (10, 53, 251, 151), title='NXT generator', children=[
        W(CB, 'NXText_2', (110, 20, box844('External generator'), 20), '', 'External generator'),
        W(LA, 'label_17', (10, 17, 241, 101), style=pic('dir_small.png')),
        W(LA, 'label_16', (200, 37, 51, 41), style=pic('img_signal_low.png')),
        W(PB, 'pushButton_NXTfreq_4', (40, 120, 171, 23), 'MotionProfile()',
          'NXT frequency profile...'),
        W(CB, 'NXTPulse', (10, 20, 91, 20), 'NXTPulse', 'MCU'),
        W(PB, 'pushButton_NXTfreq', (10, 60, 71, 23), 'NXTFreq()', 'Set Freq'),
        W(LE, 'lineEdit_NXTfreq', (86, 61, 51, 20), 'NXTFreqVal'),
        W(LA, 'label_3', (142, 63, 31, 16), text='[Hz]'),
        W(PB, 'pushButton_NXTburst', (10, 90, 71, 23), 'SendBurst()', 'Send burst'),
        W(LE, 'lineEdit_BurstVal', (86, 91, 51, 20), 'BurstVal'),
        W(LA, 'label_4', (142, 93, 41, 16), text='pulses'),
    ], zorder=['label_17', 'NXText_2', 'label_16', 'pushButton_NXTfreq_4', 'NXTPulse',
               'pushButton_NXTfreq', 'lineEdit_NXTfreq', 'label_3', 'pushButton_NXTburst',
               'lineEdit_BurstVal', 'label_4'])
    low = pic('img_signal_low.png')
    top = [
        W(CB, 'DIRpin', (60, 230, 51, 20), '', 'DIR'),
        W(CB, 'Errbext', (60, 550, 61, 20), 'ERRBext', 'ERRB'),
        W(LA, 'label_5', (20, 10, 161, 41), text='KDM20844', font=(20, True)),
        W(CB, 'RHBpin', (60, 310, 51, 20), '', 'RHB'),
        W(CB, 'STEP0pin', (60, 390, 61, 20), '', 'STEP0'),
        W(CB, 'STEP1pin', (60, 470, 61, 20), '', 'STEP1 '),
        motion, diag, gen,
        W(LA, 'label', (230, 0, 101, 751), style=pic('board_844.png')),
        W(LA, 'label_29', (110, 540, 51, 41), style=low),
        W(LA, 'label_27', (90, 244, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_26', (110, 220, 51, 41), style=low),
        W(LA, 'label_28', (90, 566, 171, 41), style=pic('dir_big_reverse.png')),
        W(LA, 'label_30', (90, 326, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_31', (90, 407, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_32', (90, 490, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_33', (110, 300, 51, 41), style=low),
        W(LA, 'label_34', (110, 380, 51, 41), style=low),
        W(LA, 'label_35', (110, 460, 51, 41), style=low),
        W(PB, 'pushButton_NXTfreq_3', (70, 610, 131, 23), 'OpenChar()', 'BEMF characterization...',
          font=(7, False)),
        W(LA, 'label_2', (40, 640, 191, 91), style=pic('quorvex_logo.png')),
        W(LA, 'label_6', (60, 250, 1291, 491), style=pic('white_841.png')),
        W(LA, 'label_7', (60, 10, 1291, 491), style=pic('white_841.png')),
    ]
    stacking = ['label_7', 'label_6', 'label', 'DIRpin', 'Errbext', 'label_5', 'RHBpin',
                'STEP0pin', 'STEP1pin', 'groupBox', 'groupBox_11', 'groupBox_21', 'label_29',
                'label_27', 'label_26', 'label_28', 'label_30', 'label_31', 'label_32', 'label_33',
                'label_34', 'label_35', 'pushButton_NXTfreq_3', 'label_2']
    write_ui('spik844.ui', 'SpiK844', (1122, 748), top, stacking,
             tab_units=['groupBox_21', 'DIRpin', 'RHBpin', 'STEP0pin', 'STEP1pin', 'Errbext',
                        'pushButton_NXTfreq_3', 'groupBox', 'groupBox_11'])


def columns(group, *rows, x0=10, gap=2):
    """Lines the check boxes of the rows up in columns as wide as their widest caption."""
    by_name = {w.name: w for w in group.children}
    count = max(len(r) for r in rows)
    widths = [max(by_name[r[i]].geo[2] for r in rows if i < len(r)) for i in range(count)]
    for r in rows:
        x = x0
        for i, name in enumerate(r):
            gx, gy, gw, gh = by_name[name].geo
            by_name[name].geo = (x, gy, widths[i], gh)
            x += widths[i] + gap


# The KDM20841's current and step lists keep the texts users know, odd spacing included.
IHOLD841 = ['IHOLD 0 mA', 'IHOLD59 mA', 'IHOLD  71 mA', 'IHOLD  84 mA', 'IHOLD  100 mA',
            'IHOLD  119 mA', 'IHOLD  141 mA', 'IHOLD  168mA', 'IHOLD  200 mA', 'IHOLD  238 mA',
            'IHOLD  283 mA', 'IHOLD  336 mA', 'IHOLD  400 mA', 'IHOLD  476 mA', 'IHOLD  566 mA',
            'IHOLD 673 mA']
IRUN841 = ['IRUN 59 mA', 'IRUN  71 mA', 'IRUN  84 mA', 'IRUN  100 mA', 'IRUN  119 mA',
           'IRUN  141 mA', 'IRUN  168mA', 'IRUN  200 mA', 'IRUN  238 mA', 'IRUN  283 mA',
           'IRUN  336 mA', 'IRUN  400 mA', 'IRUN  476 mA', 'IRUN  566 mA', 'IRUN  673 mA',
           'IRUN  800 mA']
STTHR841 = ['Stall level 0 - Disabled'] + ['Stall level %s V' % f for f in
            ('0.48', '0.96', '1.44', '1.92', '2.4', '2.88', '3.36', '3.84', '4.32', '4.8', '5.28',
             '5.76', '6.24', '6.72', '7.2')]
SM841 = ['SM 1/32', 'SM 1/16', 'SM 1/8', 'SM 1/4', 'SM 1/2', 'SM Full Step 1', 'SM Full Step 1',
         'SM Full Step 2']
EMC841 = ['EMC slope  FAST', 'EMC slope  AVG', 'EMC slope  SLOW']


def spik841():
    c = 'K841'
    F = lambda r, f: 'REG%s%s[%s]' % (r, c, f)
    # the "Read" and "Write" buttons at the right edge of a register group
    rd = lambda n, r, y=20: W(PB, n, (300, y, 75, 23), 'ReadREG%s%s()' % (r, c), 'Read')
    wr = lambda n, r, y=50: W(PB, n, (300, y, 75, 23), 'WriteREG%s%s()' % (r, c), 'Write')
    # status check boxes in four columns, rows at y 20 and 40
    col = (10, 72, 140, 210)
    wide = (10, 80, 165)

    def cb(n, r, f, x, y):
        return W(CB, n, (x, y, box_width(f) + 6, 20), F(r, f), f)

    def caption(n, text, x, y):
        return W(LA, n, (x, y + 2, text_width(text) + 6, 16), text=text)

    motion = W(GB, 'groupBox', (310, 10, 401, 501), title='Motion parameters', children=[
        W(GB, 'groupBox_2', (10, 20, 381, 80), title='Control Register 1 [0x01]', children=[
            cb('checkBox_5', '01', 'MOTEN', 75, 50),
            rd('pushButton', '01'),
            cb('checkBox_2', '01', 'RHBP', 10, 50),
            cb('checkBox_3', '01', 'DIRP', 75, 20),
            cb('checkBox', '01', 'NXTP', 10, 20),
            wr('pushButton_2', '01'),
            # the three combos of the first and third register share one column, wide enough for
            # "Stall level 0 - Disabled" and "EMC slope  SLOW" in the panel's font
            W(CO, 'comboBox_5', (150, 34, 141, 22), F('01', 'StThr'), items=STTHR841),
        ]),
        W(GB, 'groupBox_3', (10, 110, 381, 80), title='Control Register 2 [0x02]', children=[
            W(CO, 'comboBox_8', (10, 34, 131, 22), F('02', 'IHOLD'), items=IHOLD841),
            wr('pushButton_3', '02'),
            W(CO, 'comboBox_6', (150, 34, 131, 22), F('02', 'IRUN'), items=IRUN841),
            rd('pushButton_4', '02'),
        ]),
        W(GB, 'groupBox_4', (10, 200, 381, 80), title='Control Register 3 [0x03]', children=[
            W(CO, 'comboBox_9', (150, 18, 141, 22), F('03', 'EMC'), items=EMC841),
            wr('pushButton_6', '03'),
            rd('pushButton_5', '03'),
            cb('checkBox_50', '03', 'DIAGEN', 10, 20),
            W(CO, 'comboBox_2', (150, 48, 141, 22), F('03', 'SM'), items=SM841),
            cb('checkBox_11', '03', 'SLP', 85, 20),
        ]),
        W(GB, 'groupBox_5', (10, 290, 381, 80), title='Control Register 4 [0x04]', children=[
            rd('pushButton_7', '04', 10),
            wr('pushButton_8', '04', 40),
            W(LE, 'lineEdit_2', (50, 27, 113, 20), F('04', 'StTo')),
            caption('label_8', 'StTo:', 10, 27),
        ]),
        W(PB, 'pushButton_23', (110, 390, 101, 31), 'DisableMotor()', 'DISABLE MOTOR'),
        W(PB, 'pushButton_24', (10, 390, 91, 31), 'Sleep()', 'SLEEP'),
        W(PB, 'pushButton_21', (110, 440, 151, 31), 'ReadAll()', 'Read All'),
    ])

    def status(n, title, y, h, children):
        return W(GB, n, (10, y, 381, h), title=title, children=children)

    edit = lambda n, r, f: W(LE, n, (160, 20, 113, 20), F(r, f))
    diag = W(GB, 'groupBox_6', (710, 10, 401, 501), title='Diagnostics', children=[
        status('groupBox_7', 'Status Register 1 [0x05]', 20, 61, [
            cb('checkBox_22', '05', 'HR', col[3], 40),
            cb('checkBox_15', '05', 'PAR', col[0], 20),
            cb('checkBox_16', '05', 'SPI', col[1], 20),
            rd('pushButton_14', '05'),
            cb('checkBox_17', '05', 'OPEN', col[3], 20),
            cb('checkBox_21', '05', 'STALL', col[2], 40),
            cb('checkBox_18', '05', 'SHORT', col[2], 20),
            cb('checkBox_19', '05', 'TSD', col[0], 40),
            cb('checkBox_20', '05', 'TW', col[1], 40),
        ]),
        status('groupBox_8', 'Status Register 2 [0x06]', 90, 51, [
            rd('pushButton_15', '06'),
            W(LE, 'lineEdit_3', (182, 20, 91, 20), F('06', 'MSP')),
            cb('checkBox_31', '06', 'PAR', col[0], 20),
            caption('label_9', 'MSP:', 146, 20),
            cb('checkBox_58', '06', 'RHBpin', col[1], 20),
        ]),
        status('groupBox_9', 'Status Register 3 [0x07]', 150, 61, [
            cb('checkBox_59', '07', 'DIRpin', col[1], 40),
            edit('lineEdit_6', '07', 'Bemf'),
            caption('label_10', 'Bemf:', 118, 20),
            cb('checkBox_34', '07', 'Bemfs', col[0], 40),
            rd('pushButton_16', '07'),
            cb('checkBox_32', '07', 'PAR', col[0], 20),
        ]),
        status('groupBox_10', 'Status Register 4 [0x08]', 220, 61, [
            cb('checkBox_37', '08', 'T/BX', col[1], 40),
            cb('checkBox_36', '08', 'PAR', col[0], 20),
            caption('label_14', 'PWMX:', 114, 20),
            edit('lineEdit_9', '08', 'PWMX'),
            cb('checkBox_38', '08', 'SignX', col[0], 40),
            rd('pushButton_27', '08'),
        ]),
        status('groupBox_11', 'Status Register 5 [0x09]', 290, 61, [
            cb('checkBox_41', '09', 'T/BY', col[1], 40),
            cb('checkBox_40', '09', 'PAR', col[0], 20),
            edit('lineEdit_10', '09', 'PWMY'),
            caption('label_15', 'PWMY:', 114, 20),
            rd('pushButton_28', '09'),
            cb('checkBox_39', '09', 'SignY', col[0], 40),
        ]),
        status('groupBox_12', 'Status Register 6 [0x0A]', 360, 61, [
            rd('pushButton_31', '0A', 30),
            cb('checkBox_44', '0A', 'SHRTXPT', wide[1], 40),
            cb('checkBox_42', '0A', 'SHRTXNT', wide[2], 40),
            cb('checkBox_48', '0A', 'SHRTXNB', wide[1], 20),
            cb('checkBox_49', '0A', 'SHRTXPB', wide[2], 20),
            cb('checkBox_51', '0A', 'PAR', wide[0], 20),
            cb('checkBox_52', '0A', 'OPENX', wide[0], 40),
        ]),
        status('groupBox_13', 'Status Register 7 [0x0B]', 430, 61, [
            cb('checkBox_45', '0B', 'SHRTYPT', wide[2], 20),
            cb('checkBox_47', '0B', 'SHRTYNB', wide[1], 40),
            cb('checkBox_60', '0B', 'OPENY', wide[0], 40),
            rd('pushButton_32', '0B'),
            cb('checkBox_43', '0B', 'SHRTYNT', wide[2], 40),
            cb('checkBox_46', '0B', 'SHRTYPB', wide[1], 20),
            cb('checkBox_61', '0B', 'PAR', wide[0], 20),
        ]),
    ])
    gen = W(GB, 'groupBox_21', (10, 60, 251, 151), title='NXT generator', children=[
        W(CB, 'NXText_3', (120, 20, 111, 20), '', 'External generator'),
        W(LA, 'label_17', (10, 20, 241, 101), style=pic('dir_small.png')),
        W(LA, 'label_16', (200, 40, 51, 41), style=pic('img_signal_low.png')),
        W(PB, 'pushButton_NXTfreq_4', (50, 120, 131, 23), 'MotionProfile()',
          'NXT frequency profile...'),
        W(CB, 'NXTPulse', (10, 20, 51, 20), 'NXTPulse', 'MCU'),
        W(LE, 'lineEdit_NXTfreq', (80, 60, 51, 20), 'NXTFreqVal'),
        W(LA, 'label_3', (140, 60, 31, 16), text='[Hz]'),
        W(PB, 'pushButton_NXTfreq', (10, 60, 61, 23), 'NXTFreq()', 'Set Freq'),
        W(PB, 'pushButton_NXTburst', (10, 90, 61, 23), 'SendBurst()', 'Send burst'),
        W(LA, 'label_4', (140, 90, 31, 16), text='pulses'),
        W(LE, 'lineEdit_BurstVal', (80, 90, 51, 20), 'BurstVal'),
    ], zorder=['label_17', 'NXText_3', 'label_16', 'pushButton_NXTfreq_4', 'NXTPulse',
               'lineEdit_NXTfreq', 'label_3', 'pushButton_NXTfreq', 'pushButton_NXTburst',
               'label_4', 'lineEdit_BurstVal'])
    top = [
        W(CB, 'DIRpin', (50, 230, 51, 20), '', 'DIR'),
        W(CB, 'Errbext', (50, 390, 51, 20), 'ERRBext', 'ERRB'),
        W(LA, 'label_5', (20, 10, 131, 41), text='KDM20841', font=(18, True)),
        # as wide as DIR and ERRB: at 41 the box cut its caption's "B"
        W(CB, 'RHBpin', (50, 310, 51, 20), '', 'RHB'),
        motion, diag,
        W(PB, 'pushButton_22', (530, 400, 171, 31), 'UpdateAll()', 'UPDATE ALL and ENABLE MOTOR',
          font=(7, False)),
        W(LA, 'label_26', (100, 224, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_33', (100, 304, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_29', (100, 380, 51, 41), style=pic('img_signal_low.png')),
        W(LA, 'label_27', (90, 257, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label_28', (90, 420, 171, 41), style=pic('dir_big_reverse.png')),
        W(PB, 'pushButton_NXTfreq_3', (70, 470, 131, 23), 'OpenChar()', 'BEMF characterization...',
          font=(7, False)),
        W(LA, 'label_2', (160, 10, 91, 41), style=pic('quorvex_logo.png')),
        gen,
        W(LA, 'label_30', (90, 340, 171, 31), style=pic('dir_big.png')),
        W(LA, 'label', (230, 5, 101, 531), style=pic('board_841.png')),
        W(LA, 'label_6', (10, 10, 1371, 501), style=pic('white_841.png')),
    ]
    # the two pictures are made last but lie beneath everything
    stacking = ['label_6', 'label', 'DIRpin', 'Errbext', 'label_5', 'RHBpin', 'groupBox',
                'groupBox_6', 'pushButton_22', 'label_26', 'label_33', 'label_29', 'label_27',
                'label_28', 'pushButton_NXTfreq_3', 'label_2', 'groupBox_21', 'label_30']
    # UPDATE ALL stands among the motion parameters' buttons, though made on the panel itself
    write_ui('spik841.ui', 'SpiK841', (1121, 520), top, stacking,
             tab_units=['groupBox_21', 'DIRpin', 'RHBpin', 'Errbext', 'pushButton_NXTfreq_3',
                        'groupBox', 'groupBox_6'],
             adopted={'groupBox': ['pushButton_22']})


if __name__ == '__main__':
    if len(sys.argv) > 1:
        OUT_DIR = sys.argv[1]
    # a folder named that is not there yet is made, with the folders above it
    os.makedirs(OUT_DIR, exist_ok=True)
    spik847()
    spik846()
    spik844()
    spik841()
