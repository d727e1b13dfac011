// The script of the five cheat-sheet pages (CheatSheet-<topic>.html.in; app/Pages/CheatSheets.md
// says what they hold). Each page declares its texts per language in `CHEAT_SHEET_TEXTS` before
// loading this script; the formulas stand in the page as LaTeX.
"use strict";

// ---- The bridge --------------------------------------------------------------------------------
// Kept in step with app/Classes/CheatSheets/CheatSheetPageBridge.hpp.
// Calls into the page:
//   $('.mathquill-embedded-latex').mathquill('redraw')   typesets every formula again
// Routes:
//   bridge://cheatsheet/ready                              once the formulas are typeset
const CheatSheetBridge = {
  readyURL: "bridge://cheatsheet/ready",
  ready() { window.location.href = this.readyURL; },
};

const FORMULA_CLASS = "mathquill-embedded-latex";

// A formula element keeps its LaTeX in data-latex (read once from its text), so that it can be
// typeset again. KaTeX runs with trust off; a formula it cannot read is shown as its text.
function typesetFormula(element) {
  if (element.dataset.latex === undefined) element.dataset.latex = element.textContent.trim();
  const latex = element.dataset.latex;
  element.textContent = "";
  element.classList.remove("plain-formula");
  try {
    if (!window.katex) throw new Error("no KaTeX");
    katex.render(latex, element, {
      displayMode: element.classList.contains("display"), throwOnError: true, trust: false, strict: "ignore",
    });
  } catch (e) {
    element.textContent = latex;
    element.classList.add("plain-formula");
  }
}

function typesetAll(selector) {
  document.querySelectorAll(selector || "." + FORMULA_CLASS).forEach(typesetFormula);
}

// What native code calls: `$(selector).mathquill('redraw')`. Only that call is answered; any
// other command is ignored.
window.$ = function (selector) {
  return {
    mathquill(command) {
      if (command === "redraw") typesetAll(typeof selector === "string" ? selector : undefined);
      return this;
    },
  };
};

// The page's texts in its language (English when the page has none in it); every text goes in
// with textContent.
function fillTexts() {
  const all = window.CHEAT_SHEET_TEXTS || {};
  const texts = all[document.documentElement.lang] || all.en || {};
  const fallback = all.en || {};
  document.querySelectorAll("[data-text]").forEach((element) => {
    const key = element.dataset.text;
    element.textContent = texts[key] !== undefined ? texts[key] : (fallback[key] !== undefined ? fallback[key] : key);
  });
  if (texts.title) document.title = texts.title;
}

document.addEventListener("DOMContentLoaded", () => {
  fillTexts();
  typesetAll();
  document.getElementById("sheet").dataset.state = "ready";
  CheatSheetBridge.ready();
});
