-- An author's session in Neovim's own language client, headless:
--   nvim --headless --clean -l ... is not in this Neovim, so:
--   TAMBLEWICK=... SOURCE=... nvim --headless --clean -u NONE -c "luafile neovim_session.lua"
-- Opens a source with a misspelt room, sees the error at its line, takes
-- the quick fix, hovers, jumps to a definition, renames, and waits for
-- the proof's trap. Says each step; exits 0 when all passed.
local program, source = os.getenv("TAMBLEWICK"), os.getenv("SOURCE")
local failed = false

local function say(text)
  io.stdout:write(text .. "\n")
end
local function check(ok, what, detail)
  say((ok and "ok: " or "FAILED: ") .. what .. (detail and (" (" .. detail .. ")") or ""))
  if not ok then failed = true end
  return ok
end
local function finish()
  vim.cmd(failed and "cquit 1" or "qall!")
end

vim.cmd("edit " .. vim.fn.fnameescape(source))
local buffer = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({
  cmd = { program, "lsp", "--proof-delay", "300", "--threads", "2" },
  root_dir = vim.fn.fnamemodify(source, ":h"),
  on_exit = function() end,
})
vim.lsp.buf_attach_client(buffer, client)

local function line_of(pattern)
  for number, text in ipairs(vim.api.nvim_buf_get_lines(buffer, 0, -1, false)) do
    if text:find(pattern, 1, true) then return number - 1 end
  end
  return -1
end

local function request(method, params)
  local answers = vim.lsp.buf_request_sync(buffer, method, params, 10000) or {}
  for _, answer in pairs(answers) do
    if answer.result then return answer.result end
  end
  return nil
end

local function position_at(pattern, skip)
  local line = line_of(pattern)
  local text = vim.api.nvim_buf_get_lines(buffer, line, line + 1, false)[1] or ""
  return { line = line, character = (text:find(pattern, 1, true) or 1) - 1 + (skip or 0) }
end

local function with_position(pattern, skip)
  return { textDocument = vim.lsp.util.make_text_document_params(buffer), position = position_at(pattern, skip) }
end

local function session()
  -- The misspelt room's error, at its line.
  local seen = vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 50)
  local diagnostics = vim.diagnostic.get(buffer)
  local misspelt
  for _, d in ipairs(diagnostics) do
    if d.message:find('did you mean "hall"', 1, true) then misspelt = d end
  end
  if not check(seen and misspelt ~= nil, "a diagnostic for the misspelt room") then return end
  check(misspelt.lnum == line_of('at = "hal"'), "the diagnostic stands at its line", misspelt.lnum)

  -- The quick fix, applied as the client applies edits.
  local actions = request("textDocument/codeAction", {
    textDocument = vim.lsp.util.make_text_document_params(buffer),
    range = { start = { line = misspelt.lnum, character = misspelt.col },
              ["end"] = { line = misspelt.end_lnum, character = misspelt.end_col } },
    context = { diagnostics = {} },
  }) or {}
  check(#actions == 1 and actions[1].kind == "quickfix", "one quick fix offered")
  if actions[1] then vim.lsp.util.apply_workspace_edit(actions[1].edit, "utf-16") end
  check(line_of('at = "hall"') >= 0, "the quick fix corrected the room")
  check(vim.wait(10000, function() return #vim.diagnostic.get(buffer, { severity = vim.diagnostic.severity.ERROR }) == 0 end, 50),
    "no error once fixed")

  -- Hover on a room's id.
  local hover = request("textDocument/hover", with_position('room = "yard"', 8))
  check(hover and hover.contents.value:find('room 2 "yard"', 1, true) ~= nil, "hover gives the room",
    hover and hover.contents.value)

  -- Jump to the definition of the gate's action.
  local location = request("textDocument/definition", with_position('closed_when = "bolt"', 16))
  if location then vim.lsp.util.jump_to_location(location, "utf-16") end
  check(vim.api.nvim_win_get_cursor(0)[1] - 1 == line_of('id = "bolt"'), "jumped to the definition")

  -- Rename the first room everywhere.
  local edit = request("textDocument/rename", vim.tbl_extend("force", with_position('id = "hall"', 6), { newName = "entrance" }))
  if edit then vim.lsp.util.apply_workspace_edit(edit, "utf-16") end
  check(line_of('"hall"') < 0 and line_of('at = "entrance"') >= 0, "renamed everywhere")

  -- The proof's trap, after the pause.
  local trapped = vim.wait(60000, function()
    for _, d in ipairs(vim.diagnostic.get(buffer)) do
      if d.message:find("trap: after 'bolt door'", 1, true) then
        return d.lnum == line_of('command = "bolt door"')
      end
    end
    return false
  end, 100)
  check(trapped, "the trap's diagnostic at its sealing action")
  vim.lsp.codelens.refresh()
  local lensed = vim.wait(10000, function()
    for _, lens in ipairs(vim.lsp.codelens.get(buffer)) do
      if lens.command and lens.command.title == "won in 3 commands" then return true end
    end
    vim.lsp.codelens.refresh()
    return false
  end, 200)
  check(lensed, "the lens on the winning action")
end

local ran, error = pcall(session)
check(ran, "the session ran to its end", error)
vim.lsp.stop_client(client)
finish()
