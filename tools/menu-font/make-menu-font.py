"""Makes the menu font: the glyphs that the given texts need, taken from one face
of a font collection, given a family name of its own and written with TrueType
outlines.

Usage: make-menu-font.py COLLECTION FACE_FAMILY OUT_FONT NEW_FAMILY TEXT_FILE...

COLLECTION is a font file or collection (.ttc/.otc), FACE_FAMILY the family of the
face to take from it ("Noto Sans CJK JP"). Every character of the text files is
kept, and printable ASCII besides, for shortcut names. The new family name keeps
the subset apart from the full font installed on the system, and the SIL Open
Font License wants modified versions renamed. TrueType outlines let FreeType
draw the menus with the same code as the system's usual TrueType faces, instead
of paging in its CFF driver for twenty glyphs.
"""
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, TTCollection, newTable

# Largest distance, in font units, between a cubic curve and its quadratic stand-in.
MAX_CURVE_ERROR = 1.0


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


def to_truetype(font):
    order = font.getGlyphOrder()
    glyphs = font.getGlyphSet()
    glyf = newTable('glyf')
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyphs)
        # CFF contours run counter-clockwise, TrueType ones clockwise.
        glyphs[name].draw(Cu2QuPen(pen, MAX_CURVE_ERROR, reverse_direction=True))
        glyf[name] = pen.glyph()
    font['glyf'] = glyf
    font['loca'] = newTable('loca')
    maxp = font['maxp']
    maxp.tableVersion = 0x00010000
    for field in ('maxTwilightPoints', 'maxStorage', 'maxFunctionDefs', 'maxInstructionDefs',
                  'maxStackElements', 'maxSizeOfInstructions', 'maxComponentElements'):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    post = font['post']
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    for tag in ('CFF ', 'VORG'):
        if tag in font:
            del font[tag]
    font.sfntVersion = '\x00\x01\x00\x00'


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
    to_truetype(font)
    font.save(out)


if __name__ == '__main__':
    main(sys.argv)
