"""Makes the menu font: the glyphs that the given texts need, taken from one face
of a font collection and given a family name of its own.

Usage: make-menu-font.py COLLECTION FACE_FAMILY OUT_FONT NEW_FAMILY TEXT_FILE...

COLLECTION is a font file or collection (.ttc/.otc), FACE_FAMILY the family of the
face to take from it ("Noto Sans CJK JP"). Every character of the text files is
kept, and printable ASCII besides, for shortcut names. The new family name keeps
the subset apart from the full font installed on the system, and the SIL Open
Font License wants modified versions renamed.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont, TTCollection


def face_index(path, family):
    if not path.lower().endswith(('.ttc', '.otc')):
        return -1
    collection = TTCollection(path, lazy=True)
    for index, face in enumerate(collection.fonts):
        if face['name'].getDebugName(1) == family:
            return index
    sys.exit(f'make-menu-font: no face "{family}" in {path}')


def rename(font, family):
    postscript = family.replace(' ', '') + '-Regular'
    names = {1: family, 2: 'Regular', 3: postscript, 4: family, 6: postscript}
    table = font['name']
    # Typographic family names would name the original again.
    table.names = [n for n in table.names if n.nameID not in (16, 17)]
    for record in table.names:
        if record.nameID in names:
            record.string = names[record.nameID]
    if 'CFF ' in font:
        cff = font['CFF '].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        for key, value in (('FamilyName', family), ('FullName', family)):
            if hasattr(top, key):
                setattr(top, key, value)


def main(argv):
    if len(argv) < 6:
        sys.exit(__doc__)
    collection, face_family, out, new_family = argv[1:5]
    text = ''.join(chr(c) for c in range(0x20, 0x7F))
    for path in argv[5:]:
        with open(path, encoding='utf-8') as f:
            text += f.read()

    font = TTFont(collection, fontNumber=face_index(collection, face_family), recalcTimestamp=False)
    options = subset.Options()
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]  # keeps the copyright and licence records
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    rename(font, new_family)
    font.save(out)


if __name__ == '__main__':
    main(sys.argv)
