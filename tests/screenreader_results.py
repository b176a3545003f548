"""What a screen reader meets of the rune kinds in the Halvex Calculator, for
the AT-SPI test (atspi/), the Orca test (orca/) and the UI Automation test
(windows/screen-reader.sh): the rune sheet's rows, the kinds in box order, and
the results announced after Calculate with 1000 experience and level 20."""

# Each kind with its unlock level and experience, as the rune sheet reads them.
RUNE_SHEET = [("Air", "1", "5"), ("Mind", "2", "5.5"), ("Water", "5", "6"), ("Earth", "9", "6.5"),
              ("Fire", "14", "7"), ("Body", "20", "7.5"), ("Cosmic", "27", "8"),
              ("Chaos", "35", "8.5"), ("Nature", "44", "9"), ("Law", "54", "9.5"),
              ("Death", "65", "10"), ("Blood", "77", "10.5"), ("Soul", "90", "11")]

KINDS = [kind for kind, _, _ in RUNE_SHEET]

RESULTS = ("Current level 9. Runes required. "
           "Can be crafted now: Air 694, Mind 631, Water 579, Earth 534. "
           "Unlocks on the way to the desired level: Fire 496, Body 463. "
           "Out of reach at the desired level: Cosmic 434, Chaos 409, Nature 386, "
           "Law 366, Death 347, Blood 331, Soul 316.")
