-- Neovim's own client drives kelda --lsp on the client fixture: definition,
-- references, outline and two renames at known places; the renames' edits
-- are applied and written, for the caller to compile.
-- Environment: KELDA (the program), KELDA_WORK (a copy of the fixture).
local kelda, work = vim.env.KELDA, vim.env.KELDA_WORK
local failures = {}

local function check(what, ok, detail)
  if not ok then table.insert(failures, what .. ": " .. vim.inspect(detail)) end
end

local function finish()
  for _, failure in ipairs(failures) do io.stderr:write(failure .. "\n") end
  if #failures > 0 then vim.cmd("cquit 1") end
  vim.cmd("qall!")
end

-- The end of the index's progress, heard through the client's own handler.
local indexed = false
local progress = vim.lsp.handlers["$/progress"]
local client_id = vim.lsp.start_client({
  cmd = { kelda, "--lsp" },
  root_dir = work,
  handlers = {
    ["$/progress"] = function(err, result, ctx, config)
      if result and type(result.value) == "table" and result.value.kind == "end" then
        indexed = true
      end
      return progress(err, result, ctx, config)
    end,
  },
  on_exit = function(code)
    if code ~= 0 then io.stderr:write("kelda --lsp exited with " .. code .. "\n") end
  end,
})
check("client started", client_id ~= nil, client_id)
if not client_id then finish() end

local buffers = {}
for _, name in ipairs({ "counters.pas", "tally.pas" }) do
  vim.cmd("edit " .. work .. "/" .. name)
  buffers[name] = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buffers[name], client_id)
end
local client = vim.lsp.get_client_by_id(client_id)
check("initialized", vim.wait(30000, function() return client.initialized end, 20), "timeout")

-- The place of `word` on the first line of `name` holding `pattern`.
local function at(name, pattern, word)
  local lines = vim.api.nvim_buf_get_lines(buffers[name], 0, -1, false)
  for number, line in ipairs(lines) do
    if line:find(pattern, 1, true) then
      return {
        textDocument = { uri = vim.uri_from_bufnr(buffers[name]) },
        position = { line = number - 1, character = line:find(word, 1, true) - 1 },
      }
    end
  end
  error("no line holds " .. pattern)
end

local function request(method, params)
  local answer, err = client.request_sync(method, params, 20000, buffers["tally.pas"])
  check(method .. " answered", answer and not answer.err, err or (answer and answer.err))
  return answer and answer.result
end

-- A place as file:line (1-based).
local function place(location)
  local uri = location.uri or location.targetUri
  local range = location.range or location.targetSelectionRange
  return vim.fn.fnamemodify(vim.uri_to_fname(uri), ":t") .. ":" .. (range.start.line + 1)
end

local function places(locations)
  local seen = {}
  for _, location in ipairs(locations or {}) do table.insert(seen, place(location)) end
  table.sort(seen)
  return seen
end

-- A rename is refused until the whole workspace is read, so the script
-- waits for the index's progress to end, however slow the machine.
check("index ready", vim.wait(30000, function() return indexed end, 20), "no end of progress")

-- Definition across units.
local twice = at("tally.pas", "Twice(Step)", "Twice")
local definition = request("textDocument/definition", twice)
if definition and definition.uri then definition = { definition } end
check("definition of Twice", vim.deep_equal(places(definition), { "counters.pas:17" }), definition)

local references = request("textDocument/references",
  vim.tbl_extend("force", at("counters.pas", "FCount := FCount", "FCount"),
    { context = { includeDeclaration = true } }))
check("references of FCount", vim.deep_equal(places(references),
  { "counters.pas:10", "counters.pas:14", "counters.pas:14", "counters.pas:23", "counters.pas:28", "counters.pas:28" }),
  places(references))

-- The outline: the class with its members.
local outline = request("textDocument/documentSymbol",
  { textDocument = { uri = vim.uri_from_bufnr(buffers["counters.pas"]) } })
local names = {}
local function walk(symbols, prefix)
  for _, symbol in ipairs(symbols or {}) do
    names[prefix .. symbol.name] = true
    walk(symbol.children, prefix .. symbol.name .. ".")
  end
end
walk(outline, "")
for _, name in ipairs({ "TCounter", "Twice" }) do
  check("outline has " .. name, names[name] or names["Counters." .. name], vim.tbl_keys(names))
end
local members = 0
for name in pairs(names) do
  for _, member in ipairs({ "FCount", "Create", "Bump", "Count" }) do
    if name:match("TCounter%." .. member .. "$") then members = members + 1 end
  end
end
check("outline has TCounter's four members", members == 4, vim.tbl_keys(names))

-- Two renames, one asked from the program and one from inside a method;
-- the edits go through Neovim's own workspace-edit code, which tells the
-- server of each change.
local function rename(params, new_name)
  local edit = request("textDocument/rename", vim.tbl_extend("force", params, { newName = new_name }))
  check("rename to " .. new_name .. " has edits", edit and (edit.changes or edit.documentChanges), edit)
  if edit then vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding) end
end
rename(twice, "Doubled")
rename(at("counters.pas", "FCount := FCount", "FCount"), "FTotal")
local refused = client.request_sync("textDocument/rename",
  vim.tbl_extend("force", at("tally.pas", "Counter.Free", "Counter"), { newName = "begin" }),
  20000, buffers["tally.pas"])
check("rename to a reserved word refused", refused and refused.err, refused)
vim.cmd("silent wall")
client.stop()
vim.wait(3000, function() return client.is_stopped() end, 20)
finish()
