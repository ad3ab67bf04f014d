print.zelk <- function(x, ...) {
  s <- x$settings
  l <- x$legislators
  r <- x$rollcalls
  final <- x$fit[x$fit$pass == "final", , drop = FALSE]
  cat("zelk scaling in", s$dims, if (s$dims == 1) "dimension" else "dimensions", "\n")
  cat(sprintf("  legislators: %d of %d kept (more than %d yea and nay votes)\n",
              sum(l$kept), nrow(l), s$min_votes))
  cat(sprintf("  roll calls:  %d of %d kept (minority share above %s)\n",
              sum(r$kept), nrow(r), format(s$cutoff)))
  cat(sprintf("  polarity:    %s\n", paste(unique(s$polarity), collapse = ", ")))
  cat(sprintf("  seed:        %.0f\n", x$seed))
  if (nrow(final) > 0L) {
    f <- final[nrow(final), ]
    cat(sprintf("  classified:  %.5f of %d votes (%d errors), APRE %.5f\n", f$classified,
                f$votes, f$errors, f$apre))
  }
  if (!is.null(x$bootstrap)) {
    cat(sprintf("  bootstrap:   %d replicates (seed %.0f), %d failed\n", x$bootstrap$replicates,
                x$bootstrap$seed, x$bootstrap$failed))
  }
  invisible(x)
}

summary.zelk <- function(object, n = 10, ...) {
  .no_more_arguments(list(...), "summary", c("object", "n"))
  l <- object$legislators[object$legislators$kept, , drop = FALSE]
  coords <- grep("^coord[0-9]+$", names(l), value = TRUE)
  show <- c(intersect(c("id", "party", "state"), names(l)), coords,
            intersect(c("rank", "errors", "votes", "classified", "reach"), names(l)),
            grep("^se[0-9]+$", names(l), value = TRUE))
  first <- if (object$settings$dims == 1) l[order(l$rank), show, drop = FALSE] else
    l[, show, drop = FALSE]
  r <- object$rollcalls[object$rollcalls$kept, , drop = FALSE]
  out <- list(
    settings = object$settings, seed = object$seed, fit = object$fit,
    legislators = utils::head(first, n),
    kept = c(legislators = nrow(l), legislators_read = nrow(object$legislators),
             rollcalls = nrow(r), rollcalls_read = nrow(object$rollcalls)),
    pre = stats::setNames(summary(r$pre)[c("Min.", "Median", "Mean", "Max.")],
                          c("min", "median", "mean", "max"))
  )
  if ("party" %in% names(l)) {
    out$by_party <- do.call(rbind, lapply(split(l, l$party), function(p) {
      row <- data.frame(party = p$party[1L], legislators = nrow(p),
                        classified = mean(p$classified, na.rm = TRUE))
      for (cname in coords) row[[paste0("mean_", cname)]] <- mean(p[[cname]])
      row
    }))
    rownames(out$by_party) <- NULL
  }
  class(out) <- "summary.zelk"
  out
}

print.summary.zelk <- function(x, ...) {
  s <- x$settings
  cat("zelk scaling in", s$dims, if (s$dims == 1) "dimension" else "dimensions",
      sprintf("(seed %.0f)\n", x$seed))
  cat(sprintf("Legislators kept: %d of %d; roll calls kept: %d of %d\n",
              x$kept[["legislators"]], x$kept[["legislators_read"]], x$kept[["rollcalls"]],
              x$kept[["rollcalls_read"]]))
  cat("\nFit by pass:\n")
  print(x$fit, row.names = FALSE, digits = 5)
  cat("\nPRE of the kept roll calls:\n")
  print(round(x$pre, 3))
  if (!is.null(x$by_party)) {
    cat("\nBy party:\n")
    print(x$by_party, row.names = FALSE, digits = 3)
  }
  cat(sprintf("\nFirst %d legislators%s:\n", nrow(x$legislators),
              if (s$dims == 1) " by rank" else ""))
  print(x$legislators, digits = 3)
  invisible(x)
}

# Arguments a method does not take are refused, naming them and the ones it takes.
.no_more_arguments <- function(extra, method, known) {
  if (length(extra) == 0L) return(invisible())
  given <- names(extra)
  if (is.null(given)) given <- rep("", length(extra))
  shown <- ifelse(given == "", "(unnamed)", given)
  stop(sprintf("%s(): unknown argument%s %s; it takes %s", method,
               if (length(extra) > 1L) "s" else "",
               paste0("'", shown, "'", collapse = ", "), paste(known, collapse = ", ")),
       call. = FALSE)
}

# Roll calls by id or row number of x$rollcalls, each kept by screening.
.chosen_rollcalls <- function(x, rollcalls, what) {
  r <- x$rollcalls
  if (is.null(rollcalls)) return(which(r$kept))
  if (is.character(rollcalls)) {
    rows <- match(rollcalls, r$id)
    if (anyNA(rows)) stop(what, ": '", rollcalls[is.na(rows)][1L], "' is not an id of ",
                          "x$rollcalls", call. = FALSE)
  } else if (is.numeric(rollcalls) && all(is.finite(rollcalls)) &&
             all(rollcalls == round(rollcalls))) {
    rows <- as.integer(rollcalls)
    if (any(rows < 1L | rows > nrow(r))) {
      stop(what, " must be ids or row numbers from 1 to ", nrow(r), " of x$rollcalls",
           call. = FALSE)
    }
  } else {
    stop(what, " must be ids or row numbers of x$rollcalls", call. = FALSE)
  }
  if (!all(r$kept[rows])) {
    stop("roll call '", r$id[rows[!r$kept[rows]][1L]], "' was dropped by screening: it has ",
         "no cutting line", call. = FALSE)
  }
  rows
}

# Two distinct dimensions of the fit.
.plot_dims <- function(x, dims, needed) {
  d <- x$settings$dims
  if (!is.numeric(dims) || length(dims) != needed || !all(is.finite(dims)) ||
      any(dims != round(dims)) || any(dims < 1 | dims > d) || anyDuplicated(dims)) {
    stop(sprintf("dims = %s: x has %d dimension%s; give %s", paste(deparse(dims), collapse = ""),
                 d, if (d == 1) "" else "s",
                 if (needed == 1) sprintf("one of 1 to %d", d) else
                   sprintf("two different ones of 1 to %d", d)), call. = FALSE)
  }
  as.integer(dims)
}

zelk_cutting_lines <- function(x, rollcalls = NULL, dims = c(1, 2)) {
  if (!inherits(x, "zelk")) stop("x must be a zelk result", call. = FALSE)
  if (x$settings$dims < 2) {
    stop("cutting lines need two or more dimensions; in one dimension a roll call has a ",
         "cutpoint (x$rollcalls$midpoint, and cutpoint_rank among the ranks)", call. = FALSE)
  }
  dims <- .plot_dims(x, dims, 2L)
  r <- x$rollcalls
  chosen <- .chosen_rollcalls(x, rollcalls, "rollcalls")
  n1 <- r[[paste0("normal", dims[1])]][chosen]
  n2 <- r[[paste0("normal", dims[2])]][chosen]
  c0 <- r$midpoint[chosen]
  # The line {p : n . p = c} within the unit circle: the point n c, then along the
  # line's direction (-n2, n1) to the circle in both directions.
  len <- sqrt(n1^2 + n2^2)
  u1 <- n1 / len
  u2 <- n2 / len
  c1 <- c0 / len
  half <- sqrt(pmax(0, 1 - c1^2))
  # The yea side: where n . p > c when the code above the plane is yea.
  towards <- ifelse(r$code_above[chosen] == "yea", 1, -1)
  data.frame(id = r$id[chosen], x = u1 * c1 + u2 * half, y = u2 * c1 - u1 * half,
             xend = u1 * c1 - u2 * half, yend = u2 * c1 + u1 * half,
             yea_x = towards * u1, yea_y = towards * u2, pre = r$pre[chosen],
             stringsAsFactors = FALSE)
}

# Colours of the parties: the usual ones where the party names are the common ones
# (Democrats blue, Republicans red, independents green, by name, initial or the
# archive's codes 100, 200, 328), the colour-blind palette of Okabe and Ito for the
# others, viridis beyond its eight colours.
.known_party_colours <- c(
  democrat = "#2166ac", democratic = "#2166ac", democrats = "#2166ac", d = "#2166ac",
  dem = "#2166ac", `100` = "#2166ac",
  republican = "#b2182b", republicans = "#b2182b", r = "#b2182b", rep = "#b2182b",
  gop = "#b2182b", `200` = "#b2182b",
  independent = "#4d9221", independents = "#4d9221", i = "#4d9221", ind = "#4d9221",
  indep = "#4d9221", `328` = "#4d9221")
.okabe_ito <- c("#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2", "#D55E00",
                "#CC79A7", "#000000")

.colour_scale <- function(group) {
  levels <- levels(group)
  key <- tolower(trimws(levels))
  known <- .known_party_colours[key]
  if (any(!is.na(known))) {
    others <- setdiff(.okabe_ito, c("#0072B2", "#D55E00", "#009E73"))
    unknown <- which(is.na(known))
    known[unknown] <- rep_len(others, length(unknown))
    return(ggplot2::scale_colour_manual(values = stats::setNames(unname(known), levels)))
  }
  if (length(levels) <= length(.okabe_ito)) {
    ggplot2::scale_colour_manual(values = stats::setNames(.okabe_ito[seq_along(levels)], levels))
  } else {
    ggplot2::scale_colour_viridis_d()
  }
}

plot.zelk <- function(x, type = c("points", "rank"), colour = "party", cutlines = NULL,
                      dims = NULL, ...) {
  extra <- list(...)
  asked <- !missing(colour) || "color" %in% names(extra)
  if ("color" %in% names(extra)) {
    colour <- extra$color
    extra$color <- NULL
  }
  .no_more_arguments(extra, "plot", c("x", "type", "colour (or color)", "cutlines", "dims"))
  if (!is.character(type) || length(type) < 1L) {
    stop("type must be \"points\" or \"rank\"", call. = FALSE)
  }
  type <- tryCatch(match.arg(type), error = function(e) {
    stop("type must be \"points\" or \"rank\", not ", .shown(type), call. = FALSE)
  })
  l <- x$legislators[x$legislators$kept, , drop = FALSE]
  if (!is.null(colour)) {
    if (!is.character(colour) || length(colour) != 1L) {
      stop("colour must name one column of x$legislators, or be NULL", call. = FALSE)
    }
    if (!colour %in% names(l)) {
      # The default colours by party where there is one; a column asked for must exist.
      if (asked) {
        stop(sprintf("colour = '%s' is not a column of x$legislators (its columns: %s)",
                     colour, paste(names(l), collapse = ", ")), call. = FALSE)
      }
      colour <- NULL
    }
  }
  group <- if (is.null(colour)) factor(rep("all", nrow(l))) else factor(l[[colour]])
  d <- x$settings$dims
  one <- d == 1 || type == "rank"
  if (is.null(dims)) dims <- if (one) 1L else c(1L, 2L)
  if (one) {
    dims <- .plot_dims(x, dims, 1L)
    if (d > 1 && !is.null(cutlines)) {
      stop("cutlines are drawn on the map of two dimensions (type = \"points\"), not on ",
           "the rank plot", call. = FALSE)
    }
    .rank_plot(x, l, group, colour, dims, cutlines)
  } else {
    dims <- .plot_dims(x, dims, 2L)
    .map_plot(x, l, group, colour, dims, cutlines)
  }
}

.rank_plot <- function(x, l, group, colour, dims, cutlines) {
  coordinate <- paste0("coord", dims)
  if (x$settings$dims == 1) {
    value <- l$rank
    label <- "rank"
  } else {
    value <- rank(l[[coordinate]])
    label <- paste("rank on dimension", dims)
  }
  d <- data.frame(rank = value, coordinate = l[[coordinate]], group = group)
  p <- ggplot2::ggplot(d, ggplot2::aes(x = .data$rank, y = .data$coordinate))
  if (!is.null(cutlines)) {
    # A one-dimensional roll call's cutpoint, among the ranks, with its yea side.
    r <- x$rollcalls
    rows <- .chosen_rollcalls(x, cutlines, "cutlines")
    cuts <- data.frame(id = r$id[rows], at = r$cutpoint_rank[rows],
                       side = ifelse(r$code_above[rows] == "yea", 1, -1))
    span <- diff(range(d$rank))
    top <- max(d$coordinate) + 0.08 * diff(range(d$coordinate))
    cuts$tip <- cuts$at + cuts$side * 0.06 * span
    p <- p + ggplot2::geom_vline(data = cuts, ggplot2::aes(xintercept = .data$at),
                                 colour = "grey30", linetype = "dashed") +
      ggplot2::geom_segment(data = cuts, ggplot2::aes(x = .data$at, xend = .data$tip,
                                                      y = top, yend = top),
                            colour = "grey30",
                            arrow = ggplot2::arrow(length = ggplot2::unit(0.15, "cm"))) +
      ggplot2::geom_text(data = cuts, ggplot2::aes(x = .data$tip, y = top,
                                                   label = paste(.data$id, "yea")),
                         hjust = ifelse(cuts$side > 0, -0.05, 1.05), size = 3,
                         colour = "grey20")
  }
  p + ggplot2::geom_point(ggplot2::aes(colour = .data$group)) + .colour_scale(group) +
    ggplot2::labs(x = label, y = paste("coordinate", dims), colour = colour,
                  title = "Legislators by rank") +
    ggplot2::theme_minimal() +
    if (is.null(colour)) ggplot2::guides(colour = "none")
}

.map_plot <- function(x, l, group, colour, dims, cutlines) {
  d <- data.frame(x = l[[paste0("coord", dims[1])]], y = l[[paste0("coord", dims[2])]],
                  group = group)
  angle <- seq(0, 2 * pi, length.out = 361)
  circle <- data.frame(x = cos(angle), y = sin(angle))
  p <- ggplot2::ggplot(d, ggplot2::aes(x = .data$x, y = .data$y)) +
    ggplot2::geom_path(data = circle, colour = "grey60")
  if (!is.null(cutlines)) {
    lines <- zelk_cutting_lines(x, cutlines, dims)
    # Each line is labelled at its first end; an arrow from its middle points to the
    # yea side.
    lines$mx <- (lines$x + lines$xend) / 2
    lines$my <- (lines$y + lines$yend) / 2
    lines$ax <- lines$mx + 0.15 * lines$yea_x
    lines$ay <- lines$my + 0.15 * lines$yea_y
    p <- p + ggplot2::geom_segment(data = lines, ggplot2::aes(x = .data$x, y = .data$y,
                                                              xend = .data$xend,
                                                              yend = .data$yend),
                                   colour = "grey30", linetype = "dashed") +
      ggplot2::geom_segment(data = lines, ggplot2::aes(x = .data$mx, y = .data$my,
                                                       xend = .data$ax, yend = .data$ay),
                            colour = "grey30",
                            arrow = ggplot2::arrow(length = ggplot2::unit(0.15, "cm"))) +
      ggplot2::geom_text(data = lines, ggplot2::aes(x = .data$ax, y = .data$ay, label = "yea"),
                         size = 2.8, colour = "grey20", vjust = -0.4) +
      ggplot2::geom_text(data = lines, ggplot2::aes(x = .data$x, y = .data$y,
                                                    label = .data$id),
                         size = 3, colour = "grey20", vjust = -0.5)
  }
  p + ggplot2::geom_point(ggplot2::aes(colour = .data$group)) + .colour_scale(group) +
    ggplot2::coord_equal(xlim = c(-1.05, 1.05), ylim = c(-1.05, 1.05)) +
    ggplot2::labs(x = paste("dimension", dims[1]), y = paste("dimension", dims[2]),
                  colour = colour, title = "Legislators in the unit circle") +
    ggplot2::theme_minimal() +
    if (is.null(colour)) ggplot2::guides(colour = "none")
}
