# The bootstrap over roll calls of a fit: the command line's replicates and
# collection run on the fit's own vote table and settings, in a temporary run
# folder, and their per-legislator table joined to fit$legislators as `zelk export`
# joins it to legislators.csv.
.max_replicates <- 100000L

zelk_bootstrap <- function(fit, replicates, seed = NULL, threads = NULL) {
  if (!inherits(fit, "zelk")) stop("fit must be a result of zelk()", call. = FALSE)
  core <- attr(fit, "core")
  if (is.null(core)) {
    stop("fit does not keep the votes it was made from: make it again with zelk()",
         call. = FALSE)
  }
  if (missing(replicates)) stop("replicates must be given: the number of replicates",
                                call. = FALSE)
  replicates <- .whole(replicates, "replicates", 1, .max_replicates)
  if (!is.null(seed)) seed <- .whole(seed, "seed", 0, 2147483647)
  threads <- .threads(threads)
  dir <- tempfile("zelk-bootstrap-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  done <- .zelk_bootstrap(core$settings, core$ids, core$codes, fit$seed, dir, replicates,
                          seed, threads)

  read <- function(name) utils::read.csv(file.path(dir, name), stringsAsFactors = FALSE,
                                         check.names = FALSE)
  legislators <- read("bootstrap-legislators.csv")
  # The columns legislators.csv does not have already, by the legislator's number.
  joined <- setdiff(names(legislators), c("legislator", "identifier", names(fit$legislators)))
  names(legislators)[names(legislators) == "replicates"] <- "bootstrap_replicates"
  joined[joined == "replicates"] <- "bootstrap_replicates"
  l <- fit$legislators
  l <- l[setdiff(names(l), joined)]
  at <- match(l$number, legislators$legislator)
  for (column in joined) l[[column]] <- legislators[[column]][at]
  fit$legislators <- l
  replicate_table <- read("bootstrap-replicates.csv")
  fit$bootstrap <- list(
    replicates = replicates,
    seed = if (is.null(seed)) fit$seed else seed,
    failed = done$failed,
    coordinates = read("bootstrap.csv"),
    drawn = read("bootstrap-rollcalls.csv"),
    runs = replicate_table
  )
  if (done$failed > 0L) {
    first <- replicate_table[replicate_table$status != "ok", , drop = FALSE][1L, ]
    warning(sprintf(paste0("%d of %d replicates failed (the first, replicate %d: %s); ",
                           "fit$bootstrap$runs lists them"),
                    done$failed, replicates, first$replicate, first$message), call. = FALSE)
  }
  fit
}
