"""Prints a table's live records as dbfread reads them, one line each, values joined by |.
Exit status 3 when dbfread is not installed. The encoding comes from the table's header;
with --names a line of the field names follows it."""
import sys

try:
    import dbfread
except ImportError:
    sys.exit(3)


def canon(v):
    if v is None or v == '':
        return ''
    if v is True:
        return 'T'
    if v is False:
        return 'F'
    if isinstance(v, (int, float)):
        return '%.4f' % v
    if hasattr(v, 'strftime'):
        return v.strftime('%Y%m%d')
    # dbfread reads a dBASE IV memo's length as the text's own, so it runs 8 bytes into
    # the block's padding.
    return str(v).rstrip(' ')


table = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
print('encoding', table.encoding)
if '--names' in sys.argv[2:]:
    print('fields', '|'.join(table.field_names))
for rec in table:
    print('|'.join(canon(v) for v in rec.values()))
