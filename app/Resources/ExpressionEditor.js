"use strict";

// The keypad's expression and its caret, as every page with a keypad box edits it (the input
// page's box, the solution page's answer box): `ExpressionEditor.create()` makes one, and
// `ExpressionEditor.decodeKey(text)` reads a key's text as the keypad sends it.
//
// The expression is kept as tokens whose texts, joined, are the LaTeX exactly. The caret stands
// between two tokens (0 .. tokens.length): those are its stops. A token is one character or
// command, with the blanks after it; a command followed by its opening brace ("\frac{", "_{",
// "\sqrt[") opens a slot, "}" (or "\right)", "\end{pmatrix}") closes one, and "}{" and
// "]{" pass from one slot to the next, so "\frac{}{}" has the stops: before, in the
// numerator, in the denominator, after; "\int_{}^{}" has a stop in each limit and one between
// them.
const ExpressionEditor = (() => {
  const OPENERS = /^(\\[A-Za-z]+)?[_^]?\{$/;

  function tokenize(text) {
    const tokens = [];
    let i = 0;
    const n = text.length;
    const blanks = () => { let j = i; while (j < n && /\s/.test(text[j])) j++; const b = text.slice(i, j); i = j; return b; };
    while (i < n) {
      const start = i;
      const c = text[i];
      if (c === "\\") {
        i++;
        if (i < n && /[A-Za-z]/.test(text[i])) {
          while (i < n && /[A-Za-z]/.test(text[i])) i++;
          const name = text.slice(start, i);
          if (name === "\\left" || name === "\\right") {
            while (i < n && /\s/.test(text[i])) i++;
            if (i < n && text[i] === "\\") {
              i++;
              if (i < n && /[A-Za-z]/.test(text[i])) { while (i < n && /[A-Za-z]/.test(text[i])) i++; } else if (i < n) i++;
            } else if (i < n) i++;
          } else if ((name === "\\begin" || name === "\\end") && text[i] === "{") {
            const close = text.indexOf("}", i);
            i = close < 0 ? n : close + 1;
          } else if (text[i] === "{") {
            i++;
          } else if (name === "\\sqrt" && text[i] === "[") {
            i++;
          }
        } else if (i < n) {
          i += text.codePointAt(i) > 0xffff ? 2 : 1;
        }
      } else if ((c === "_" || c === "^") && text[i + 1] === "{") {
        i += 2;
      } else if (c === "}" || c === "]") {
        i++;
        if (text[i] === "{") i++;
      } else {
        i += text.codePointAt(i) > 0xffff ? 2 : 1;
      }
      tokens.push(text.slice(start, i) + blanks());
    }
    return tokens;
  }

  function kindOf(token) {
    const t = token.trim();
    if (OPENERS.test(t) || /^\\left/.test(t) || t === "\\sqrt[" || /^\\begin\{/.test(t)) return "open";
    if (t === "}" || /^\\right/.test(t) || /^\\end\{/.test(t)) return "close";
    if (t === "}{" || t === "]{") return "next";
    return "plain";
  }

  // A keypad key's text arrives percent-encoded; a "%" that starts no escape stays as it is.
  function decodeKey(text) {
    const value = typeof text === "string" ? text : (text === undefined || text === null ? "" : String(text));
    return value.replace(/(%[0-9A-Fa-f]{2})+/g, (run) => {
      try { return decodeURIComponent(run); } catch (e) { return run; }
    });
  }

  function create() {
    const editor = { tokens: [], caret: 0 };

    editor.text = () => editor.tokens.join("");
    // The caret as an offset into the expression's text.
    editor.caretOffset = () => editor.tokens.slice(0, editor.caret).join("").length;
    // Re-reads the text into tokens, the caret at the stop that ends at or before `offset`.
    editor.setText = (text, offset) => {
      editor.tokens = tokenize(text);
      let at = 0, stop = 0;
      while (stop < editor.tokens.length && at + editor.tokens[stop].length <= offset) { at += editor.tokens[stop].length; stop++; }
      editor.caret = stop;
    };
    editor.clear = () => { editor.tokens = []; editor.caret = 0; };

    // Inserts a key's decoded text at the caret; the caret goes after it, then back by
    // `moveBack` stops.
    editor.insert = (text, moveBack) => {
      let insert = text;
      // The n-th root key names a command that LaTeX spells with an index and a radicand.
      if (insert === "\\nthroot") insert = "\\sqrt[]{}";
      const before = editor.tokens.slice(0, editor.caret).join("");
      const after = editor.tokens.slice(editor.caret).join("");
      const back = Math.max(0, Math.trunc(Number(moveBack) || 0));
      // A letter right after a command's name would lengthen the name ("\pi" and "x" are not
      // "\pix"): a blank keeps them apart.
      if (/\\[A-Za-z]+$/.test(before) && /^[A-Za-z]/.test(insert)) insert = " " + insert;
      if (/\\[A-Za-z]+$/.test(insert) && /^[A-Za-z]/.test(after)) insert += " ";
      editor.setText(before + insert + after, (before + insert).length);
      editor.caret = Math.max(0, editor.caret - back);
    };

    // The end of the structure that opens at token `i` (its closing token), or -1.
    const structureEnd = (i) => {
      let depth = 0;
      for (let j = i; j < editor.tokens.length; j++) {
        const kind = kindOf(editor.tokens[j]);
        if (kind === "open") depth++;
        else if (kind === "close") { depth--; if (depth === 0) return j; }
      }
      return -1;
    };
    const structureStart = (j) => {
      let depth = 0;
      for (let i = j; i >= 0; i--) {
        const kind = kindOf(editor.tokens[i]);
        if (kind === "close") depth++;
        else if (kind === "open") { depth--; if (depth === 0) return i; }
      }
      return -1;
    };
    const structureEndFromInside = (i) => {
      let depth = 0;
      for (let j = i + 1; j < editor.tokens.length; j++) {
        const kind = kindOf(editor.tokens[j]);
        if (kind === "open") depth++;
        else if (kind === "close") { if (depth === 0) return j; depth--; }
      }
      return -1;
    };
    const isEmptyStructure = (i, j) => {
      for (let k = i + 1; k < j; k++) {
        const t = editor.tokens[k].trim();
        if (!(kindOf(t) === "next" || t === "&" || t === "\\\\" || t === "")) return false;
      }
      return true;
    };

    // Backspace: the token before the caret goes; a slot's edge instead enters the slot, and a
    // structure whose slots are all empty goes whole. False when there was nothing to do.
    editor.backspace = () => {
      if (editor.caret === 0) return false;
      const i = editor.caret - 1;
      const kind = kindOf(editor.tokens[i]);
      if (kind === "plain") {
        editor.tokens.splice(i, 1);
        editor.caret = i;
      } else {
        const start = kind === "open" ? i : structureStart(kind === "close" ? i : structureEndFromInside(i));
        const end = start < 0 ? -1 : structureEnd(start);
        if (start >= 0 && end >= 0 && isEmptyStructure(start, end)) {
          editor.tokens.splice(start, end - start + 1);
          editor.caret = start;
        } else {
          editor.caret = i;
        }
      }
      editor.setText(editor.text(), editor.caretOffset());
      return true;
    };
    editor.moveLeft = () => { editor.caret = Math.max(0, editor.caret - 1); };
    editor.moveRight = () => { editor.caret = Math.min(editor.tokens.length, editor.caret + 1); };
    return editor;
  }

  return { create, decodeKey };
})();
