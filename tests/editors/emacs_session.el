;;; emacs_session.el --- an author's session in Emacs with eglot, in batch  -*- lexical-binding: t -*-
;; TAMBLEWICK=... SOURCE=... emacs --batch -Q -l emacs_session.el
;; Opens a source with a misspelt room, sees the error at its line through
;; flymake, takes the quick fix, hovers, jumps to a definition, renames,
;; and waits for the proof's trap.  Says each step; exits 0 when all passed.

(package-initialize)
(require 'eglot)
(require 'flymake)
(require 'xref)

(defvar session-failed nil)

(defun say (format &rest arguments)
  (princ (concat (apply #'format format arguments) "\n")))

(defun check (ok what &optional detail)
  (say "%s%s%s" (if ok "ok: " "FAILED: ") what (if detail (format " (%s)" detail) ""))
  (unless ok (setq session-failed t))
  ok)

(defun wait-until (predicate seconds)
  "Lets the client run until PREDICATE holds or SECONDS pass."
  (let ((deadline (+ (float-time) seconds)) (held nil))
    (while (and (not (setq held (funcall predicate))) (< (float-time) deadline))
      ;; Batch Emacs is never idle: the changes eglot would send on an idle
      ;; timer are sent here, and flymake is started by hand.
      (when (bound-and-true-p eglot--managed-mode) (eglot--signal-textDocument/didChange))
      (accept-process-output nil 0.05)
      (when (bound-and-true-p flymake-mode) (flymake-start)))
    held))

(defun line-of (text)
  (save-excursion
    (goto-char (point-min))
    (let ((case-fold-search nil))
      (if (search-forward text nil t) (line-number-at-pos (match-beginning 0)) -1))))

(defun goto-text (text skip)
  (goto-char (point-min))
  (search-forward text)
  (goto-char (+ (match-beginning 0) skip)))

(defun diagnostics-saying (text)
  (seq-filter (lambda (d) (string-match-p (regexp-quote text) (flymake-diagnostic-text d)))
              (flymake-diagnostics)))

;; A source is TOML to Emacs; any folder is a project.
(add-hook 'project-find-functions (lambda (folder) (cons 'transient folder)))
(setq eglot-server-programs
      `((conf-toml-mode . (,(getenv "TAMBLEWICK") "lsp" "--proof-delay" "300" "--threads" "2"))))
(setq eglot-sync-connect t eglot-autoshutdown t)

(defun session ()
  (find-file (getenv "SOURCE"))
  (conf-toml-mode)
  (apply #'eglot (eglot--guess-contact))
  (check (wait-until (lambda () (diagnostics-saying "did you mean \"hall\"")) 15)
         "a diagnostic for the misspelt room")
  (let ((misspelt (car (diagnostics-saying "did you mean \"hall\""))))
    (check (and misspelt (= (line-number-at-pos (flymake-diagnostic-beg misspelt)) (line-of "at = \"hal\"")))
           "the diagnostic stands at its line")
    (when misspelt
      (eglot-code-actions (flymake-diagnostic-beg misspelt) (flymake-diagnostic-end misspelt) "quickfix" t)))
  (check (> (line-of "at = \"hall\"") 0) "the quick fix corrected the room")
  (check (wait-until (lambda () (null (diagnostics-saying "did you mean"))) 15) "no error once fixed")
  (eglot--signal-textDocument/didChange)
  (goto-text "room = \"yard\"" 8)
  (let ((hover (jsonrpc-request (eglot--current-server-or-lose) :textDocument/hover
                                (eglot--TextDocumentPositionParams))))
    (check (string-match-p "room 2 \"yard\"" (plist-get (plist-get hover :contents) :value))
           "hover gives the room"))
  (goto-text "closed_when = \"bolt\"" 16)
  (xref-find-definitions (xref-backend-identifier-at-point 'eglot))
  (check (= (line-number-at-pos) (line-of "id = \"bolt\"")) "jumped to the definition")
  (goto-text "id = \"hall\"" 7)
  (eglot--signal-textDocument/didChange)
  (eglot-rename "entrance")
  (check (and (< (line-of "\"hall\"") 0) (> (line-of "at = \"entrance\"") 0)) "renamed everywhere")
  (check (wait-until
          (lambda ()
            (seq-some (lambda (d) (= (line-number-at-pos (flymake-diagnostic-beg d))
                                     (line-of "command = \"bolt door\"")))
                      (diagnostics-saying "trap: after 'bolt door'")))
          60)
         "the trap's diagnostic at its sealing action"))

(condition-case failure
    (session)
  (error (check nil "the session ran to its end" (error-message-string failure))))
(ignore-errors (let ((inhibit-message t)) (eglot-shutdown (eglot--current-server-or-lose))))
(kill-emacs (if session-failed 1 0))
