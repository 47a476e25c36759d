"""Reads the running program from outside, as a screen reader does, and does what a window
manager's close box does. Runs under /usr/bin/python3 with the desktop's session bus.

  desktop_driver.py check          exit 0 when the accessibility and X libraries are there
  desktop_driver.py start          starts the accessibility bus (the first request does)
  desktop_driver.py dump ROWS      prints the windows of every program on the bus as JSON;
                                   tables give their titles and first ROWS rows
  desktop_driver.py close WINDOW   sends WM_DELETE_WINDOW to the X window WINDOW

Exit status 3 when a library is missing, 1 on any other failure.
"""
import json
import sys

try:
    import gi
    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi
    from Xlib import X, display, protocol
except (ImportError, ValueError):
    sys.exit(3)

# Every request waits at most this long (ms), so that a program stuck in a box cannot hang
# the reader.
Atspi.set_timeout(3000, 10000)

STATES = {
    'showing': Atspi.StateType.SHOWING,
    'active': Atspi.StateType.ACTIVE,
    'focused': Atspi.StateType.FOCUSED,
    'sensitive': Atspi.StateType.SENSITIVE,
    'selected': Atspi.StateType.SELECTED,
    'checked': Atspi.StateType.CHECKED,
}


def extents(node):
    e = node.get_extents(Atspi.CoordType.SCREEN)
    return {'x': e.x, 'y': e.y, 'w': e.width, 'h': e.height}


def describe(node):
    out = {'role': node.get_role_name(), 'name': node.get_name() or '',
           'description': node.get_description() or ''}
    out.update(extents(node))
    states = node.get_state_set()
    out['states'] = [k for k, v in STATES.items() if states.contains(v)]
    return out


def read_table(node, rows):
    # Through the table interface: walking the children of a large view would ask for
    # every cell.
    n_rows = Atspi.Table.get_n_rows(node)
    n_cols = Atspi.Table.get_n_columns(node)
    titles = []
    for c in range(n_cols):
        h = Atspi.Table.get_column_header(node, c)
        titles.append(h.get_name() if h else '')
    cells = []
    for r in range(min(rows, n_rows)):
        row = []
        for c in range(n_cols):
            cell = Atspi.Table.get_accessible_at(node, r, c)
            row.append(describe(cell) if cell else None)
        cells.append(row)
    return {'rows': n_rows, 'columns': n_cols, 'titles': titles, 'cells': cells}


def walk(node, rows, depth=0):
    out = describe(node)
    if 'Table' in node.get_interfaces() and out['role'] == 'table':
        out['table'] = read_table(node, rows)
        out['children'] = []
        return out
    kids = []
    if depth < 20:
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                kids.append(walk(child, rows, depth + 1))
    out['children'] = kids
    return out


def dump(rows):
    desktop = Atspi.get_desktop(0)
    programs = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        programs.append({'name': app.get_name() or '', 'process': app.get_process_id(),
                         'windows': [walk(app.get_child_at_index(j), rows)
                                     for j in range(app.get_child_count())]})
    json.dump(programs, sys.stdout, ensure_ascii=False)
    print()


def close(window):
    d = display.Display()
    w = d.create_resource_object('window', window)
    proto = d.intern_atom('WM_PROTOCOLS')
    delete = d.intern_atom('WM_DELETE_WINDOW')
    ev = protocol.event.ClientMessage(window=w, client_type=proto,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(ev, event_mask=X.NoEventMask)
    d.sync()  # a round trip: the request is in before the connection goes


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ''
    if command == 'check':
        return 0
    if command == 'start':
        Atspi.get_desktop(0).get_child_count()
        return 0
    if command == 'dump':
        dump(int(sys.argv[2]))
        return 0
    if command == 'close':
        close(int(sys.argv[2], 0))
        return 0
    print('unknown command', command, file=sys.stderr)
    return 1


if __name__ == '__main__':
    try:
        sys.exit(main())
    except Exception as e:  # a window that went away mid-read, a bus that timed out
        print(type(e).__name__, e, file=sys.stderr)
        sys.exit(1)
