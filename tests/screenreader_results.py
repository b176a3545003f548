"""What a screen reader meets of the rune kinds in the Halvex Calculator, for
the AT-SPI test (atspi/) and the Orca test (orca/): the kinds in box order, and
the results announced after Calculate with 1000 experience and level 20."""

KINDS = ["Air", "Mind", "Water", "Earth", "Fire", "Body", "Cosmic",
         "Chaos", "Nature", "Law", "Death", "Blood", "Soul"]

RESULTS = ("Current level 9. Runes required. "
           "Can be crafted now: Air 694, Mind 631, Water 579, Earth 534. "
           "Unlocks on the way to the desired level: Fire 496, Body 463. "
           "Out of reach at the desired level: Cosmic 434, Chaos 409, Nature 386, "
           "Law 366, Death 347, Blood 331, Soul 316.")
