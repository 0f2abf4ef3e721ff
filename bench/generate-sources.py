#!/usr/bin/env python3
"""Writes generated object sources, one file per entry, in the host's export
format (CR LF line ends), shaped like the sample libraries' sources: windows
with controls, variables, functions and event scripts; user objects;
functions; Gridforms; menus. Every source passes the store's compile.

    bench/generate-sources.py [--seed S] [--rare-word W] [--rare-count K] N FOLDER

FOLDER gets N files named <entry><extension> (the extension gives the entry
type, as tools/libseek import and tools/make-samples.sh read it) and a
CONTENTS file ("library<TAB>comments", then "name<TAB>comments" per entry),
as in samples/src/*/. The same seed and N give the same bytes. The rare word
stands in the sources of exactly K entries (in code, never in a comment);
"total" stands in most of them.
"""

import argparse
import os
import random
import sys

NOUNS = [
    "order", "customer", "invoice", "product", "supplier", "payment", "account", "ledger", "shipment", "warehouse",
    "contract", "employee", "project", "budget", "receipt", "quote", "delivery", "region", "branch", "tariff",
    "discount", "credit", "refund", "stock", "batch", "route", "vehicle", "claim", "policy", "ticket",
]
QUALIFIERS = [
    "open", "closed", "pending", "monthly", "daily", "archived", "current", "draft", "export", "summary",
    "detail", "master", "review", "entry", "lookup", "history", "import", "audit", "balance", "status",
]
CONTROLS = [
    ("cb", "commandbutton"), ("st", "statictext"), ("sle", "singlelineedit"), ("dw", "gridformcontrol"),
    ("cbx", "checkbox"), ("ddlb", "dropdownlistbox"),
]
COLUMN_TYPES = ["long", "string", "decimal", "date", "datetime"]
EVENTS = ["open", "close", "clicked", "constructor", "destructor", "modified", "getfocus", "ue_refresh"]
COMMENT_WORDS = [
    "the", "rows", "listed", "here", "sum", "of", "every", "line", "checks", "first", "before", "saving",
    "keeps", "count", "shown", "on", "screen", "total", "when", "changed",
]

TYPES = [  # (kind, extension, share of the entries)
    ("window", ".win", 30), ("userobject", ".uo", 25), ("function", ".fn", 20), ("gridform", ".grd", 15),
    ("menu", ".mnu", 10),
]
PREFIX = {"window": "w", "userobject": "u", "function": "f", "gridform": "d", "menu": "m"}


class Writer:
    def __init__(self, rng, rare_word):
        self.rng = rng
        self.rare_word = rare_word
        self.lines = []
        self.plant = False

    def line(self, text=""):
        self.lines.append(text)

    def comment(self):
        words = self.rng.sample(COMMENT_WORDS, self.rng.randint(3, 7))
        return " ".join(words)

    def statement(self, variable):
        """One line of script code; carries the rare word once when planted."""
        if self.plant:
            self.plant = False
            return "%s = of_%s(%s) // %s" % (variable, self.rare_word, variable, self.comment())
        choice = self.rng.randint(0, 5)
        noun = self.rng.choice(NOUNS)
        if choice == 0:
            return "%s += ll_%s_total" % (variable, noun)
        if choice == 1:
            return "%s = dw_%s.rowcount() // %s" % (variable, noun, self.comment())
        if choice == 2:
            return "if %s > %d then %s = 0" % (variable, self.rng.randint(1, 999), variable)
        if choice == 3:
            return "/* %s */ %s = %s * %d" % (self.comment(), variable, variable, self.rng.randint(2, 9))
        if choice == 4:
            return 'ls_%s = "%s %s"' % (noun, self.rng.choice(QUALIFIERS), noun)
        return "%s = f_%s_%s(%s)" % (variable, self.rng.choice(QUALIFIERS), noun, variable)

    def body(self, variable, count):
        for _ in range(count):
            self.line(self.statement(variable))

    def text(self):
        return "\r\n".join(self.lines) + "\r\n"


def window(w, name):
    rng = w.rng
    controls = []
    for index in range(rng.randint(2, 5)):
        prefix, kind = rng.choice(CONTROLS)
        controls.append(("%s_%s_%d" % (prefix, rng.choice(NOUNS), index), kind))
    ancestor = rng.choice(["window", "w_sheet", "w_base", "w_response"])
    w.line("forward")
    w.line("global type %s from %s" % (name, ancestor))
    w.line("end type")
    for control, kind in controls:
        w.line("type %s from %s within %s" % (control, kind, name))
        w.line("end type")
    w.line("end forward")
    w.line()
    w.line("global type %s from %s" % (name, ancestor))
    w.line("integer width = %d" % rng.randint(800, 3200))
    w.line('string title = "%s %s"' % (rng.choice(QUALIFIERS).capitalize(), rng.choice(NOUNS)))
    for control, _ in controls:
        w.line("%s %s" % (control, control))
    w.line("end type")
    w.line("global %s %s" % (name, name))
    w.line()
    w.line("type variables")
    w.line("decimal idc_total // %s" % w.comment())
    w.line("long il_%s_count" % rng.choice(NOUNS))
    w.line("end variables")
    w.line()
    functions = ["of_%s_%d" % (rng.choice(NOUNS), i) for i in range(rng.randint(1, 3))]
    w.line("forward prototypes")
    for function in functions:
        w.line("public function decimal %s (decimal adc_value)" % function)
    w.line("end prototypes")
    w.line()
    for function in functions:
        w.line("public function decimal %s (decimal adc_value);/* %s */" % (function, w.comment()))
        w.body("adc_value", rng.randint(2, 6))
        w.line("return adc_value")
        w.line("end function")
        w.line()
    w.line("on %s.create" % name)
    w.line("call super::create")
    for control, _ in controls:
        w.line("this.%s=create %s" % (control, control))
    w.line("end on")
    w.line()
    w.line("on %s.destroy" % name)
    w.line("call super::destroy")
    for control, _ in controls:
        w.line("destroy(this.%s)" % control)
    w.line("end on")
    w.line()
    for event in rng.sample(EVENTS, rng.randint(1, 3)):
        w.line("event %s;call super::%s;idc_total = 0" % (event, event))
        w.body("idc_total", rng.randint(1, 5))
        w.line("end event")
        w.line()
    for control, kind in controls:
        w.line("type %s from %s within %s" % (control, kind, name))
        w.line("integer x = %d" % rng.randint(0, 2000))
        w.line("integer y = %d" % rng.randint(0, 1500))
        w.line('string text = "%s"' % rng.choice(NOUNS).capitalize())
        w.line("end type")
        w.line()
        if kind == "commandbutton":
            w.line("event clicked;idc_total = %s(idc_total)" % functions[0])
            w.body("idc_total", rng.randint(1, 3))
            w.line("end event")
            w.line()


def userobject(w, name):
    rng = w.rng
    ancestor = rng.choice(["nonvisualobject", "u_base", "u_service"])
    w.line("forward")
    w.line("global type %s from %s" % (name, ancestor))
    w.line("end type")
    w.line("end forward")
    w.line()
    w.line("global type %s from %s" % (name, ancestor))
    w.line("end type")
    w.line("global %s %s" % (name, name))
    w.line()
    w.line("shared variables")
    w.line("long sl_total_counted // %s" % w.comment())
    w.line("end variables")
    w.line()
    w.line("type variables")
    w.line("long il_total")
    w.line("end variables")
    w.line()
    functions = ["of_%s_%s" % (rng.choice(QUALIFIERS), rng.choice(NOUNS)) for _ in range(rng.randint(2, 4))]
    functions = list(dict.fromkeys(functions))
    w.line("forward prototypes")
    for function in functions:
        w.line("public function long %s (long al_value)" % function)
    w.line("end prototypes")
    w.line()
    for function in functions:
        w.line("public function long %s (long al_value);il_total += al_value" % function)
        w.body("il_total", rng.randint(1, 6))
        w.line("return il_total")
        w.line("end function")
        w.line()
    w.line("on %s.create" % name)
    w.line("call super::create")
    w.line('triggerevent(this, "constructor")')
    w.line("end on")
    w.line()
    w.line("on %s.destroy" % name)
    w.line('triggerevent(this, "destructor")')
    w.line("call super::destroy")
    w.line("end on")


def function(w, name):
    rng = w.rng
    w.line("forward")
    w.line("global type %s from function_object" % name)
    w.line("end type")
    w.line("end forward")
    w.line()
    w.line("global function decimal %s (decimal adc_amount);/* %s */" % (name, w.comment()))
    w.line("decimal ldc_total")
    w.body("ldc_total", rng.randint(2, 8))
    w.line("return ldc_total")
    w.line("end function")


def gridform(w, name):
    rng = w.rng
    noun = rng.choice(NOUNS)
    w.line('gridform (name=%s title="%s %s" rows=%d )' % (name, rng.choice(QUALIFIERS).capitalize(), noun,
                                                          rng.randint(5, 50)))
    columns = ["%s_id" % noun] + ["%s_%s" % (rng.choice(NOUNS), rng.choice(["amount", "name", "date", "code"]))
                                  for _ in range(rng.randint(2, 6))]
    columns = list(dict.fromkeys(columns))
    for column in columns:
        w.line("column (name=%s type=%s width=%d )" % (column, rng.choice(COLUMN_TYPES), rng.randint(40, 240)))
    w.line('footer (text="Total" expression="sum(%s)" )' % columns[-1])
    where = "%s_id = :%s" % (noun, w.rare_word) if w.plant else "status = '%s'" % rng.choice(QUALIFIERS)
    w.plant = False
    w.line('retrieve ("select %s from %ss where %s" )' % (", ".join(columns), noun, where))


def menu(w, name):
    rng = w.rng
    items = ["m_%s" % noun for noun in rng.sample(NOUNS, rng.randint(2, 4))]
    w.line("forward")
    w.line("global type %s from menu" % name)
    w.line("end type")
    for item in items:
        w.line("type %s from menu within %s" % (item, name))
        w.line("end type")
    w.line("end forward")
    w.line()
    w.line("global type %s from menu" % name)
    for item in items:
        w.line("%s %s" % (item, item))
    w.line("end type")
    w.line("global %s %s" % (name, name))
    w.line()
    for item in items:
        w.line("type %s from menu within %s" % (item, name))
        w.line('string text = "&%s"' % item[2:].capitalize())
        w.line("end type")
        w.line()
        w.line("event clicked;long ll_total")
        w.body("ll_total", rng.randint(1, 3))
        w.line("end event")
        w.line()


WRITERS = {"window": window, "userobject": userobject, "function": function, "gridform": gridform, "menu": menu}


def entry_kinds(rng, count):
    weights = [share for _, _, share in TYPES]
    return [TYPES[index] for index in rng.choices(range(len(TYPES)), weights=weights, k=count)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("count", type=int, help="how many entries")
    parser.add_argument("folder", help="where the sources go (made if missing)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rare-word", default="zephyrquota")
    parser.add_argument("--rare-count", type=int, default=3)
    args = parser.parse_args()
    if args.count < 1 or not 0 <= args.rare_count <= args.count:
        parser.error("need 1 or more entries and at most that many rare-word entries")

    rng = random.Random(args.seed)
    os.makedirs(args.folder, exist_ok=True)
    planted = set(rng.sample(range(args.count), args.rare_count))
    contents = ["library\tGenerated objects (seed %d, %d entries)" % (args.seed, args.count)]
    total_bytes = 0
    for index, (kind, extension, _) in enumerate(entry_kinds(rng, args.count)):
        name = "%s_%s_%s_%d" % (PREFIX[kind], rng.choice(QUALIFIERS), rng.choice(NOUNS), index)
        writer = Writer(rng, args.rare_word)
        writer.plant = index in planted
        WRITERS[kind](writer, name)
        if writer.plant:
            raise SystemExit("generate-sources: a %s had no place for the rare word" % kind)
        data = writer.text().encode("ascii")
        total_bytes += len(data)
        with open(os.path.join(args.folder, name + extension), "wb") as out:
            out.write(data)
        contents.append("%s\t%s %s" % (name, kind.capitalize(), index))
    with open(os.path.join(args.folder, "CONTENTS"), "wb") as out:
        out.write(("\n".join(contents) + "\n").encode("ascii"))
    print("%d entries, %d bytes of source in %s" % (args.count, total_bytes, args.folder), file=sys.stderr)


if __name__ == "__main__":
    main()
